// One sync attempt's outcome, and how the portal's reply to the sync becomes one.
import { cut, isObject, parseJsonObject, trimmedText } from "./replyFields";
import type { SyncErrorKind } from "./syncErrors";

// The portal's record of the device's Wazuh agent.
export interface WazuhAgentRecord {
  id: string;
  name: string;
  status: string;
  lastKeepAlive: string | null;
  ip: string | null;
  version: string | null;
  osName: string | null;
  syscheckLastStart: string | null;
  syscheckLastEnd: string | null;
}

export interface SyncSuccess {
  ok: true;
  wazuh: WazuhAgentRecord | null;
  deviceStatus?: string;
  message?: string;
  monitoredDomain?: string;
}

export interface SyncFailure {
  ok: false;
  // The reply's HTTP status; 0 when no reply was read.
  status: number;
  // A portal error text, a code ("no_token", "not_found", "device_binding_*") or a sentence.
  error: string;
  // The raw detail: the command's error text, the reply body (cut) or a binding reason.
  technical: string;
  kind?: SyncErrorKind;
  portalMessage?: string;
}

export type SyncOutcome = SyncSuccess | SyncFailure;

export const k_empty_reply_text = "Portal returned an empty response (possible timeout). Please try again.";
const k_technical_max = 800;

const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);

// Only an object with a non-empty text id is a record.
export function readWazuhAgentRecord(value: unknown): WazuhAgentRecord | null {
  if (!isObject(value) || typeof value.id !== "string" || value.id === "") return null;
  return {
    id: value.id,
    name: typeof value.name === "string" ? value.name : "",
    status: typeof value.status === "string" ? value.status : "",
    lastKeepAlive: textOrNull(value.lastKeepAlive),
    ip: textOrNull(value.ip),
    version: textOrNull(value.version),
    osName: textOrNull(value.osName),
    syscheckLastStart: textOrNull(value.syscheckLastStart),
    syscheckLastEnd: textOrNull(value.syscheckLastEnd),
  };
}

export function parseSyncReply(status: number, body: string): SyncOutcome {
  const trimmed = body.trim();
  // A body that is not a JSON object reads as an empty one.
  const reply = parseJsonObject(trimmed) ?? {};
  const portalError = trimmedText(reply.error);
  const withPortalMessage = portalError === undefined ? {} : { portalMessage: portalError };
  if (status >= 500 && trimmed === "") {
    return { ok: false, status, error: k_empty_reply_text, technical: "", kind: "http", ...withPortalMessage };
  }
  const technical = cut(trimmed, k_technical_max);
  if (status === 404) {
    return { ok: false, status, error: portalError ?? "not_found", technical, kind: "http", ...withPortalMessage };
  }
  if (status >= 200 && status <= 299 && reply.ok === true) {
    const success: SyncSuccess = { ok: true, wazuh: readWazuhAgentRecord(reply.wazuh) };
    if (typeof reply.deviceStatus === "string") success.deviceStatus = reply.deviceStatus;
    if (typeof reply.message === "string") success.message = reply.message;
    const domain = trimmedText(reply.monitoredDomain);
    if (domain !== undefined) success.monitoredDomain = domain;
    return success;
  }
  const message = typeof reply.message === "string" && reply.message.trim() !== "" ? reply.message : undefined;
  return {
    ok: false,
    status,
    error: portalError ?? message ?? `HTTP ${status}`,
    technical,
    kind: "http",
    ...withPortalMessage,
  };
}
