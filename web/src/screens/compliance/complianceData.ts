// What the compliance page asks the portal's client API for, and how it reads
// the replies: every portal field is shown as plain text, a reply of the wrong
// shape reads as empty, and a failure turns into the line the manager sees.
import type { Translate } from "../../i18n/translate";
import { isObject, type JsonObject } from "../../portal/replyFields";

export type ComplianceTab = "overview" | "measures" | "incidents" | "risks" | "policies" | "suppliers" | "training";

export interface ComplianceTabInfo {
  id: ComplianceTab;
  labelKey: string;
  // Below the client API.
  path: string;
}

// The tab bar's order.
export const k_compliance_tabs: readonly ComplianceTabInfo[] = [
  { id: "overview", labelKey: "compliance.tabOverview", path: "/nis2-compliance" },
  { id: "measures", labelKey: "compliance.tabMeasures", path: "/nis2-measures" },
  { id: "incidents", labelKey: "compliance.tabIncidents", path: "/incidents" },
  { id: "risks", labelKey: "compliance.tabRisks", path: "/risks" },
  { id: "policies", labelKey: "compliance.tabPolicies", path: "/nis2-policy-uploads" },
  { id: "suppliers", labelKey: "compliance.tabSuppliers", path: "/suppliers" },
  { id: "training", labelKey: "compliance.tabTraining", path: "/training" },
];

// The measures' write goes to the same path as their read.
export const k_measures_path = "/nis2-measures";

// The portal's dashboard pages the compliance page links to.
export const k_portal_targets = {
  compliance: "compliance",
  measures: "compliance?tab=measures",
  incidents: "security?tab=incidents",
  newRisk: "risks/new",
} as const;

// The line for a failed load: the codes the page knows get their own text,
// any other text (the portal's own error, a transport failure) stands as is.
export function complianceErrorText(code: string, t: Translate): string {
  if (code === "session_expired") return t("compliance.sessionExpired");
  if (code === "forbidden") return t("compliance.forbidden");
  if (code === "not_authenticated") return t("compliance.notAuthenticated");
  if (code.startsWith("http_")) return t("compliance.loadFailed");
  return code;
}

// A portal field as the text shown for it: texts as they are, numbers and
// booleans written out, anything else (missing, null, an object) empty.
export function fieldText(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number") return Number.isFinite(value) ? String(value) : "";
  if (typeof value === "boolean") return String(value);
  return "";
}

const k_dash = "—";

// A figure, or the dash when there is none to show.
export function figureOrDash(value: unknown): string {
  const text = fieldText(value).trim();
  return text === "" ? k_dash : text;
}

export interface OverviewFigures {
  overall: string;
  measures: string;
  evidence: string;
}

// The overview's three cards; the two per-cent cards keep their sign even
// without a figure.
export function overviewFigures(overview: JsonObject): OverviewFigures {
  return {
    overall: `${figureOrDash(overview.overallScore)}%`,
    measures: figureOrDash(overview.measuresCompleted),
    evidence: `${figureOrDash(overview.evidenceCoverage)}%`,
  };
}

// A reply where a list is expected: its records, or none when it is no list.
export function recordList(json: unknown): JsonObject[] {
  return Array.isArray(json) ? json.filter(isObject) : [];
}

// A measure's number when it is one: a finite number, or a text that reads as one.
export function measureNumberOf(value: unknown): number | null {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value === "string" && value.trim() !== "") {
    const n = Number(value);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

// The notes being edited, by measure number, as the measures reply has them.
export function notesByMeasure(measures: readonly JsonObject[]): Map<number, string> {
  const notes = new Map<number, string>();
  for (const measure of measures) {
    const n = measureNumberOf(measure.measureNumber);
    if (n !== null) notes.set(n, fieldText(measure.notes));
  }
  return notes;
}

// The organisation's name for the page's subtitle, when the session has one.
export function organizationName(organization: JsonObject): string | undefined {
  const name = fieldText(organization.name).trim();
  return name === "" ? undefined : name;
}
