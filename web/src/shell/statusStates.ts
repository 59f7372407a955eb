// Which story the status header and the protection card tell, decided from the
// agent state: the first case that applies wins. The components only draw it.
import type { Translate } from "../i18n/translate";
import { deviceStatusLabel, isFullyProtected, isWazuhActive } from "../agent/statusRules";
import type { DeviceStatsState } from "../portal/summaryPolls";
import { hasSyncError, type PortalSyncState } from "../portal/syncState";
import {
  agentDisplayName,
  headerLineLabels,
  portalSyncErrorDetail,
  portalSyncErrorText,
  statusLineLabels,
  wazuhStateLabel,
} from "./statusTexts";

export type StatusTone = "red" | "amber" | "green" | "grey";

export interface StatusInputs {
  networkIsolated: boolean;
  portalSync: PortalSyncState;
  hardwareStats: DeviceStatsState;
  wazuhServiceRunning: boolean;
  enrolled: boolean;
  // When the card judges the age of the portal's data (default: now).
  now?: number;
}

export interface HeaderStatus {
  // The outline and the logo tile.
  frame: "red" | "green" | "amber";
  tone: StatusTone;
  case: "isolated" | "syncError" | "syncing" | "infected" | "protected" | "partial" | "notEnrolled";
  title: string;
  description: string;
  // The raw detail of a sync error.
  tooltip?: string;
}

const k_header_error_max = 280;

export function headerStatus(inputs: StatusInputs, displayHostname: string, t: Translate): HeaderStatus {
  const { networkIsolated, portalSync, hardwareStats, wazuhServiceRunning, enrolled } = inputs;
  const fully = isFullyProtected(networkIsolated, portalSync, hardwareStats, wazuhServiceRunning);
  const frame = networkIsolated ? "red" : fully ? "green" : "amber";
  const base = { frame } as const;
  const stats = hardwareStats.status === "ok" ? hardwareStats : null;

  if (networkIsolated) {
    return { ...base, tone: "red", case: "isolated", title: t("header.statusRisk"), description: t("header.statusRiskDesc") };
  }
  if (hasSyncError(portalSync)) {
    return {
      ...base,
      tone: "amber",
      case: "syncError",
      title: t("header.statusSyncIssue"),
      description: portalSyncErrorText(portalSync, t).slice(0, k_header_error_max),
      tooltip: portalSyncErrorDetail(portalSync),
    };
  }
  if (!enrolled) {
    return {
      ...base,
      tone: "amber",
      case: "notEnrolled",
      title: t("header.statusNotEnrolled"),
      description: t("header.statusNotEnrolledDesc"),
    };
  }
  if (portalSync.updatedAt === 0) {
    return { ...base, tone: "grey", case: "syncing", title: t("header.statusSyncing"), description: t("header.statusSyncingDesc") };
  }
  // Exactly as the portal spells it; the card is more lenient.
  if (portalSync.deviceStatus === "INFECTED") {
    return { ...base, tone: "red", case: "infected", title: t("header.statusInfected"), description: t("header.statusInfectedDesc") };
  }
  if (fully) {
    const agentName = portalSync.wazuh ? portalSync.wazuh.name : (stats?.wazuh.name ?? "");
    const name = agentDisplayName(agentName, stats?.hardwareId ?? "", displayHostname || stats?.device.hostname || "");
    return {
      ...base,
      tone: "green",
      case: "protected",
      title: t("header.statusOk"),
      description: t("header.statusOkDescLive", { name: name || "—" }),
    };
  }
  let description: string;
  if (portalSync.wazuh) {
    description = wazuhStateLabel(portalSync.wazuh.status, portalSync.wazuh.version, wazuhServiceRunning, headerLineLabels(t));
  } else if (wazuhServiceRunning) {
    description = t("status.wazuhCoreServiceUp");
  } else if (stats) {
    description = t("header.statusWazuhState", { st: stats.wazuh.status });
  } else {
    description = t("header.statusNoWazuh");
  }
  return { ...base, tone: "amber", case: "partial", title: t("header.statusWazuhPartial"), description };
}

export interface CardLine {
  text: string;
  tooltip?: string;
}

export interface CardStatus {
  tone: StatusTone;
  case: "isolated" | "syncError" | "notEnrolled" | "pending" | "infected" | "attention" | "protected";
  icon: "alert" | "question" | "check";
  title: string;
  lines: CardLine[];
}

const k_card_error_max = 280;
const k_attention_error_max = 220;
const k_attention_message_max = 160;
// Portal data older than this gets a hint on the green card.
export const k_portal_data_stale_ms = 3_600_000;

export function cardStatus(inputs: StatusInputs, t: Translate): CardStatus {
  const { networkIsolated, portalSync, hardwareStats, wazuhServiceRunning, enrolled } = inputs;
  const now = inputs.now ?? Date.now();
  const synced = portalSync.updatedAt > 0;
  const syncError = hasSyncError(portalSync);
  const fully = isFullyProtected(networkIsolated, portalSync, hardwareStats, wazuhServiceRunning);
  const ds = (portalSync.deviceStatus ?? "").toUpperCase();
  const w = portalSync.wazuh;
  const coreActive = isWazuhActive(w) || wazuhServiceRunning;
  // A failed sync needs attention whatever the last success brought: the card
  // never calls the device protected while the header and the tray report the
  // failure.
  const needsAttention = synced && (ds === "INFECTED" || syncError || (!fully && (ds === "OFFLINE" || !w || !coreActive)));
  const errorLine = (max: number): CardLine => ({
    text: portalSyncErrorText(portalSync, t).slice(0, max),
    tooltip: portalSyncErrorDetail(portalSync),
  });

  if (networkIsolated) {
    return { tone: "red", case: "isolated", icon: "alert", title: t("status.isolatedTitle"), lines: [{ text: t("status.isolatedDesc") }] };
  }
  if (!synced && syncError) {
    return { tone: "amber", case: "syncError", icon: "alert", title: t("status.attentionTitle"), lines: [errorLine(k_card_error_max)] };
  }
  if (!enrolled) {
    return {
      tone: "amber",
      case: "notEnrolled",
      icon: "question",
      title: t("status.notEnrolledTitle"),
      lines: [{ text: t("status.notEnrolledDesc") }],
    };
  }
  if (!synced) {
    return { tone: "grey", case: "pending", icon: "question", title: t("status.syncPending"), lines: [{ text: t("status.syncPendingDesc") }] };
  }
  if (ds === "INFECTED") {
    return { tone: "red", case: "infected", icon: "alert", title: t("status.infectedTitle"), lines: [{ text: t("status.infectedDesc") }] };
  }
  const labels = statusLineLabels(t);
  const neverConnected = w !== null && w.status.trim().toLowerCase() === "never_connected";
  if (needsAttention) {
    const lines: CardLine[] = [];
    const message = (portalSync.message ?? "").trim();
    if (syncError) lines.push(errorLine(k_attention_error_max));
    else if (message !== "") lines.push({ text: message.slice(0, k_attention_message_max) });
    else if (w) lines.push({ text: wazuhStateLabel(w.status, w.version, wazuhServiceRunning, labels) });
    else lines.push({ text: t(wazuhServiceRunning ? "status.wazuhCoreServiceUp" : "status.noWazuhTelemetry") });
    lines.push({ text: t("status.portalLine", { st: deviceStatusLabel(portalSync.deviceStatus, w, wazuhServiceRunning) }) });
    if (neverConnected) lines.push({ text: t("status.neverConnectedHint") });
    return { tone: "amber", case: "attention", icon: "alert", title: t("status.attentionTitle"), lines };
  }
  const lines: CardLine[] = [];
  if (w) lines.push({ text: t("status.wazuhOkLine", { detail: wazuhStateLabel(w.status, w.version, wazuhServiceRunning, labels) }) });
  // A running service counts as protection, but an agent that never reached its
  // manager is worth saying even on the green card.
  if (neverConnected) lines.push({ text: t("status.neverConnectedHint") });
  if (portalSync.lastSuccessAt > 0 && now - portalSync.lastSuccessAt > k_portal_data_stale_ms) {
    lines.push({ text: w ? t("status.portalWazuhStaleHint", { st: w.status.trim() || "—" }) : t("status.portalTelemetryNoWazuhRow") });
  }
  return { tone: "green", case: "protected", icon: "check", title: t("status.protected"), lines };
}
