import { severity } from "./severity";
import { PageHeader } from "../../ui";
import { riskFormUrl } from "../../portal/endpoints";
