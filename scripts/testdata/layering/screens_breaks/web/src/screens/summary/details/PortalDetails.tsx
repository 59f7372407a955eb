import "../../dashboard/cards.css";
import { itSummary } from "../itSummary";
