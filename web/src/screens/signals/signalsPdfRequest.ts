// The report's request as the Signals page fills it from what it shows: the
// list, the effective range, the sort and the severity filter, in the page's
// language, with the device line and a fresh export reference.
import { formatDateTime } from "../../i18n/dateTime";
import type { Language, Translate } from "../../i18n/translate";
import { invoke } from "../../native";
import type { SignalEvent } from "../../portal/liveSignals";
import type { SignalsPdfRequest } from "./signalsPdfDocument";
import { severityBand, type DateRange, type SeverityFilter, type SortKey } from "./signalRules";

export const k_sort_label_keys: Record<SortKey, string> = {
  time_desc: "logs.sortTimeDesc",
  time_asc: "logs.sortTimeAsc",
  risk_desc: "logs.sortRiskDesc",
  risk_asc: "logs.sortRiskAsc",
};

export const k_severity_label_keys: Record<Exclude<SeverityFilter, "all">, string> = {
  critical: "security.sevCritLong",
  high: "security.sevHighLong",
  medium: "security.sevMedLong",
  low: "logs.severityFilterLowGroup",
};

export function newExportRef(): string {
  return typeof crypto !== "undefined" && typeof crypto.randomUUID === "function"
    ? crypto.randomUUID()
    : `exp-${Date.now()}`;
}

async function deviceText(command: "get_computer_hostname" | "get_hardware_id"): Promise<string> {
  try {
    const value = await invoke<unknown>(command);
    return typeof value === "string" ? value.trim() : "";
  } catch {
    return "";
  }
}

export interface ReportInputs {
  rows: readonly SignalEvent[];
  range: DateRange;
  sort: SortKey;
  severity: SeverityFilter;
  language: Language;
  t: Translate;
  now: number;
  exportRef: string;
  hostname: string;
  hardwareId: string;
}

export function signalsPdfRequest(inputs: ReportInputs): SignalsPdfRequest {
  const { t, range } = inputs;
  const at = formatDateTime(inputs.now, inputs.language);
  const metaLines = [
    t("logs.pdfMetaGenerated", { at }),
    t("logs.pdfMetaSort", { sort: t(k_sort_label_keys[inputs.sort] ?? k_sort_label_keys.time_desc) }),
  ];
  if (inputs.severity !== "all") {
    metaLines.push(t("logs.pdfMetaSeverity", { severity: t(k_severity_label_keys[inputs.severity]) }));
  }
  const provenanceLines: string[] = [];
  if (inputs.hostname !== "" || inputs.hardwareId !== "") {
    provenanceLines.push(
      t("logs.pdfProvenanceDevice", { hostname: inputs.hostname || "—", hardwareId: inputs.hardwareId || "—" }),
    );
  }
  provenanceLines.push(t("logs.pdfExportRef", { id: inputs.exportRef }));
  return {
    rows: inputs.rows,
    filenameBase: `signals-${range.from}-${range.to}-${inputs.severity}`,
    title: t("logs.pdfTitle"),
    subtitle: t("logs.pdfSubtitle", { n: inputs.rows.length, from: range.from, to: range.to }),
    metaLines,
    nis2Lines: [t("logs.pdfNis2Record"), t("logs.pdfNis2Art21")],
    provenanceLines,
    exportRef: inputs.exportRef,
    labels: {
      when: t("logs.colWhen"),
      riskType: t("logs.colSeverity"),
      level: t("logs.colLevel"),
      signal: t("logs.colEvent"),
      ruleId: t("logs.colRuleId"),
      context: t("logs.pdfContextCol"),
      footer: t("logs.pdfFooter"),
      truncatedNote: t("logs.pdfTruncatedNote"),
      nis2Heading: t("logs.pdfNis2Heading"),
      rowDigestCaption: t("logs.pdfRowDigest"),
    },
    riskLabelForLevel: (level) => t(severityBand(level).longKey),
  };
}

// The request with the device line read from the native side.
export async function readReportInputsDevice(): Promise<{ hostname: string; hardwareId: string }> {
  const [hostname, hardwareId] = await Promise.all([deviceText("get_computer_hostname"), deviceText("get_hardware_id")]);
  return { hostname, hardwareId };
}
