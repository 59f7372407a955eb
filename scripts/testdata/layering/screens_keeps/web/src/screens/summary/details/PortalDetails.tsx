import { itSummary } from "../itSummary";
import { useAgent } from "../../../agent/AgentProvider";
