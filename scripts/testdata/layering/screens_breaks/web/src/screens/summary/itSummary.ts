import { severity } from "./severity";
import {
  complianceTotals,
  finiteOrZero,
} from "../../screens/dashboard/summaryFigures";
export { ActionButton } from "../handbook/actionButton";
