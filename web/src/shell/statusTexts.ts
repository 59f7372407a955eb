// The small text rules the status header, the protection card and the detail
// views share.
import type { Translate } from "../i18n/translate";
import type { PortalSyncState } from "../portal/syncState";

type SyncErrorFields = Pick<PortalSyncState, "syncErrorKind" | "httpStatus" | "portalMessage" | "lastError" | "errorTechnical">;

const k_portal_detail_max = 220;

// What went wrong with the portal sync, in the user's language.
export function portalSyncErrorText(sync: SyncErrorFields, t: Translate): string {
  if (sync.syncErrorKind === "http" && sync.httpStatus !== null) {
    const message = (sync.portalMessage ?? "").trim();
    return message !== ""
      ? t("errors.portalSync.httpWithDetail", { status: sync.httpStatus, detail: message.slice(0, k_portal_detail_max) })
      : t("errors.portalSync.http", { status: sync.httpStatus });
  }
  // An HTTP failure without its status has nothing to fill the HTTP text with.
  if (sync.syncErrorKind === "http") return t("errors.portalSync.generic");
  if (sync.syncErrorKind !== null) {
    const text = t(`errors.portalSync.${sync.syncErrorKind}`);
    return sync.syncErrorKind === "timeout" ? `${text} ${t("errors.portalSync.timeoutHostingNote")}` : text;
  }
  return (sync.lastError ?? "").trim();
}

// The raw detail beside the error text (a tooltip).
export function portalSyncErrorDetail(sync: SyncErrorFields): string {
  for (const candidate of [sync.errorTechnical, sync.lastError, sync.portalMessage]) {
    const trimmed = (candidate ?? "").trim();
    if (trimmed !== "") return trimmed;
  }
  return "";
}

const sameName = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

// The name to show for the device's Wazuh agent: the host name wherever the
// agent name is missing or only repeats the hardware id or the host name.
export function agentDisplayName(
  agentName: string | null | undefined,
  hardwareId: string | null | undefined,
  hostname: string | null | undefined,
): string {
  const agent = (agentName ?? "").trim();
  const hardware = (hardwareId ?? "").trim();
  const host = (hostname ?? "").trim();
  if (host !== "" && (agent === "" || agent === hardware || sameName(agent, host))) return host;
  if (agent !== "" && hardware !== "" && sameName(agent, hardware)) return host !== "" ? host : agent;
  return agent || host || hardware;
}

export interface WazuhStateLabels {
  active: string;
  activeVersion: (version: string) => string;
  state: (state: string) => string;
  serviceUp: string;
}

const k_waiting_states = ["disconnected", "pending", "never_connected", ""];

// Wazuh reports its version as "Wazuh v4.9.2"; the label adds its own "v".
function bareVersion(version: string | null | undefined): string {
  return (version ?? "").trim().replace(/^wazuh\s+/iu, "").replace(/^v(?=\d)/iu, "");
}

export function wazuhStateLabel(
  status: string | null | undefined,
  version: string | null | undefined,
  serviceRunning: boolean,
  labels: WazuhStateLabels,
): string {
  const state = (status ?? "").trim();
  const v = bareVersion(version);
  if (state.toLowerCase() === "active") return v !== "" ? labels.activeVersion(v) : labels.active;
  if (serviceRunning && k_waiting_states.includes(state.toLowerCase())) return labels.serviceUp;
  return labels.state(state !== "" ? state : "—");
}

// The labels of the protection card's Wazuh lines.
export function statusLineLabels(t: Translate): WazuhStateLabels {
  return {
    active: t("status.wazuhCoreActive"),
    activeVersion: (version) => t("status.wazuhCoreActiveVersion", { version }),
    state: (st) => t("status.wazuhStateLine", { st }),
    serviceUp: t("status.wazuhCoreServiceUp"),
  };
}

// The labels of the status header's partial-protection line.
export function headerLineLabels(t: Translate): WazuhStateLabels {
  return { ...statusLineLabels(t), state: (st) => t("header.statusWazuhState", { st }) };
}
