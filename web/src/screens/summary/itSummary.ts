// The plain-text summary a user pastes into a ticket or a message to IT. Its
// labels stay English whatever the page's language, so that the reader at the
// organisation sees one form; only the last-scan phrase follows the language.
import type { PortalSyncState } from "../../portal/syncState";
import type { DeviceStatsState, Nis2SummaryState, SecuritySummaryState } from "../../portal/summaryPolls";
import { agentDisplayName, wazuhStateLabel, type WazuhStateLabels } from "../../shell/statusTexts";
import { k_app_version } from "../../portal/appRelease";
import { portalWebOrigin } from "../../portal/endpoints";
import { complianceTotals, finiteOrZero, severityCounts } from "../../portal/summaryFigures";

export interface ItSummaryInput {
  portalSync: Pick<PortalSyncState, "deviceStatus" | "wazuh">;
  hardwareStats: DeviceStatsState;
  securitySummary: SecuritySummaryState;
  nis2Summary: Nis2SummaryState;
  lastScanLabel: string;
}

const k_state_labels: WazuhStateLabels = {
  active: "active",
  activeVersion: (version) => `active (v${version})`,
  state: (state) => state,
  serviceUp: "active",
};

function deviceLine(stats: DeviceStatsState): string {
  if (stats.status !== "ok") return "—";
  const { displayName, hostname, id } = stats.device;
  return [displayName ?? "", hostname].find((name) => name !== "") ?? id;
}

function securityCoreLine(wazuh: PortalSyncState["wazuh"], stats: DeviceStatsState): string {
  if (wazuh === null || wazuh === undefined) return "Security Core: no telemetry row in last sync";
  const loaded = stats.status === "ok";
  const name = agentDisplayName(wazuh.name, loaded ? stats.hardwareId : "", loaded ? stats.device.hostname : "");
  return `Security Core: ${name} — ${wazuhStateLabel(wazuh.status, wazuh.version, false, k_state_labels)}`;
}

function securityLines(summary: SecuritySummaryState): string[] {
  if (summary.status === "error") return [`Vulnerability summary error: ${summary.message}`];
  if (summary.status !== "ok") return ["Vulnerability summary: not loaded"];
  const lines = [`Portal Wazuh agent id linked: ${summary.wazuhAgentLinked ? "yes" : "no"}`];
  const hint = summary.vulnerabilities.hint;
  if (hint !== undefined && hint !== "") lines.push(`Portal vulnerability hint: ${hint}`);
  const v = severityCounts(summary.vulnerabilities.bySeverity);
  lines.push(`Vulnerabilities (by severity): critical=${v.critical} high=${v.high} medium=${v.medium} low=${v.low}`);
  const c = complianceTotals(summary.compliance.totals);
  lines.push(`Compliance (SCA totals): pass=${c.pass} fail=${c.fail} invalid=${c.invalid} total=${c.total}`);
  const vulnerabilityRows = summary.vulnerabilities.items?.length ?? 0;
  if (vulnerabilityRows > 0) lines.push(`Detailed vulnerability rows from portal: ${vulnerabilityRows}`);
  const complianceRows = summary.compliance.items?.length ?? 0;
  if (complianceRows > 0) lines.push(`Detailed compliance rows from portal: ${complianceRows}`);
  return lines;
}

function nis2Line(nis2: Nis2SummaryState): string {
  if (nis2.status === "ok") {
    return `NIS2 org summary: ${Math.round(finiteOrZero(nis2.overallScore))}% (${finiteOrZero(nis2.measureCount)} measures)`;
  }
  if (nis2.status === "unavailable") return `NIS2: unavailable (${nis2.message.trim() !== "" ? nis2.message : "—"})`;
  return "NIS2: not loaded";
}

export function buildItSummary(input: ItSummaryInput): string {
  const { portalSync, hardwareStats, securitySummary, nis2Summary } = input;
  return [
    `Orvexia — IT summary (app v${k_app_version})`,
    `Portal: ${portalWebOrigin()}`,
    `Device status (portal): ${portalSync.deviceStatus ?? "—"}`,
    `Device: ${deviceLine(hardwareStats)}`,
    securityCoreLine(portalSync.wazuh, hardwareStats),
    `Last scan / check label: ${input.lastScanLabel}`,
    ...securityLines(securitySummary),
    nis2Line(nis2Summary),
    "",
    "— End —",
  ].join("\n");
}
