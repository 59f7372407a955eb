// Enrolment with the portal from a pairing code, the registration check, the
// unregistration, the Wazuh agent configuration and the full de-enrolment.
import { invoke, invokePortal, rejectionText } from "../native";
import { removeStored } from "../storage/localStore";
import { isUsableDeviceId, k_device_token_key, k_legacy_device_token_key, readDeviceToken } from "./deviceToken";
import { portalEndpoints } from "./endpoints";
import { sanitizeHostname } from "./hostnames";
import { k_legacy_wazuh_keys } from "./legacyWazuhSettings";
import { isObject, parseJson, parseJsonObject, portNumber, trimmedText, type JsonObject } from "./replyFields";

export const k_wazuh_manager_port = 1514;
export const k_activation_lost_event = "orvexia:activation-lost";
export const k_wazuh_authd_port = 1515;

export interface WazuhManager {
  host: string;
  port: number;
}

export type EnrollFailureReason =
  // The portal answered with a status outside 200 to 299.
  | "http"
  // The portal's device token cannot serve as an id (control characters, a dot segment).
  | "bad_token";

export type EnrollResult =
  | {
      ok: false;
      reason: EnrollFailureReason;
      status: number;
      unauthorized: boolean;
      // The portal's error text (for "http").
      message?: string;
    }
  | {
      ok: true;
      token: string;
      wazuhManager?: WazuhManager;
      wazuhAgentName?: string;
      wazuhEnrollmentPassword?: string;
      wazuhAuthdPort?: number;
      wazuhAgentKey?: string;
    };

export interface EnrollReply {
  token?: string;
  wazuhManager?: WazuhManager;
  wazuhAgentName?: string;
  wazuhEnrollmentPassword?: string;
  wazuhAgentKey?: string;
  agentSecret?: string;
  wazuhAuthdPort?: number;
}

export interface WazuhAgentConfigReply {
  wazuhManager?: WazuhManager;
  wazuhEnrollmentPassword?: string;
  wazuhAuthdPort?: number;
}

const k_token_fields = [
  "token",
  "access_token",
  "accessToken",
  "jwt",
  "activation_token",
  "activationToken",
  "enrollment_token",
  "enrollmentToken",
] as const;

// Of a camelCase and a snake_case spelling, the camelCase one whenever it is
// present and not null, even when its value then does not count.
function either(reply: JsonObject, camel: string, snake: string): unknown {
  const value = reply[camel];
  return value !== undefined && value !== null ? value : reply[snake];
}

// A manager needs a host; a missing, unreadable or out-of-range port is the
// built-in 1514.
export function readWazuhManager(value: unknown): WazuhManager | undefined {
  if (!isObject(value)) return undefined;
  const host = trimmedText(value.host);
  if (host === undefined) return undefined;
  return { host, port: portNumber(value.port) ?? k_wazuh_manager_port };
}

// The fields of an enrolment reply object. Token fields are taken unchanged.
export function readEnrollReply(reply: JsonObject): EnrollReply {
  const read: EnrollReply = {};
  for (const field of k_token_fields) {
    const value = reply[field];
    if (typeof value === "string" && value.length > 0) {
      read.token = value;
      break;
    }
  }
  const manager = readWazuhManager(reply.wazuhManager);
  if (manager) read.wazuhManager = manager;
  const texts: [keyof EnrollReply, string, string][] = [
    ["wazuhAgentName", "wazuhAgentName", "wazuh_agent_name"],
    ["wazuhEnrollmentPassword", "wazuhEnrollmentPassword", "wazuh_enrollment_password"],
    ["wazuhAgentKey", "wazuhAgentKey", "wazuh_agent_key"],
    ["agentSecret", "agentSecret", "agent_secret"],
  ];
  for (const [target, camel, snake] of texts) {
    const text = trimmedText(either(reply, camel, snake));
    if (text !== undefined) (read as Record<string, unknown>)[target] = text;
  }
  const authd = portNumber(either(reply, "wazuhAuthdPort", "wazuh_authd_port"));
  if (authd !== undefined) read.wazuhAuthdPort = authd;
  return read;
}

// A 2xx enrolment body: a JSON object with its fields, a JSON text (the token,
// trimmed), or a body that is not JSON (the whole body, trimmed, is the token).
export function readEnrollBody(body: string): EnrollReply {
  const trimmed = body.trim();
  if (trimmed === "") return {};
  const parsed = parseJson(trimmed);
  if (parsed === undefined) return { token: trimmed };
  if (typeof parsed === "string") return parsed.trim() === "" ? {} : { token: parsed.trim() };
  return isObject(parsed) ? readEnrollReply(parsed) : {};
}

function portalErrorMessage(body: string): string | undefined {
  const reply = parseJsonObject(body.trim());
  if (!reply) return undefined;
  return trimmedText(reply.error) ?? trimmedText(reply.message);
}

// Enrols the device with a pairing code. A rejected enrolment call reaches the
// caller (no reply was had); every reply becomes a result.
export async function enrollDevice(
  pairingCode: string,
  hostname: string,
  hardwareId: string | null | undefined,
  displayName: string | null | undefined,
): Promise<EnrollResult> {
  const code = pairingCode.trim();
  const optional = (v: unknown) => (typeof v === "string" && v.trim() !== "" ? v.trim() : null);
  const reply = await invokePortal("enroll_agent", {
    url: portalEndpoints.enroll(),
    enrollmentToken: code,
    hostname: sanitizeHostname(hostname),
    hardwareId: optional(hardwareId),
    displayName: optional(displayName),
  });
  if (reply.status === 401) return { ok: false, reason: "http", status: 401, unauthorized: true };
  if (reply.status < 200 || reply.status > 299) {
    const message = portalErrorMessage(reply.body);
    return { ok: false, reason: "http", status: reply.status, unauthorized: false, ...(message ? { message } : {}) };
  }
  const read = readEnrollBody(reply.body);
  const token = read.token ?? (code === "" ? "activated" : code);
  if (!isUsableDeviceId(token)) return { ok: false, reason: "bad_token", status: reply.status, unauthorized: false };
  // The portal has used the pairing code by now: a refused secret ends in the
  // console, and the enrolment stands.
  if (read.agentSecret !== undefined) {
    try {
      await invoke("store_portal_agent_secret", { secretB64: read.agentSecret });
    } catch (e) {
      console.warn("[orvexia] store_portal_agent_secret failed:", rejectionText(e, "store_portal_agent_secret failed"));
    }
  }
  const { agentSecret: _secret, token: _token, ...wazuh } = read;
  return { ok: true, token, ...wazuh };
}

export type RegistrationState = "ok" | "revoked" | "offline";

// Whether the portal still knows the device. 404 and 400 both mean revoked.
export async function verifyRegistration(deviceId: string): Promise<RegistrationState> {
  if (!isUsableDeviceId(deviceId)) return "revoked";
  try {
    const reply = await invokePortal("verify_agent_registration", { url: portalEndpoints.device(deviceId) });
    if (reply.status === 404 || reply.status === 400) return "revoked";
    return reply.status >= 200 && reply.status <= 299 ? "ok" : "offline";
  } catch {
    return "offline";
  }
}

// Best effort: the portal's answer is not looked at.
export async function unregisterDevice(deviceId: string): Promise<void> {
  const id = deviceId.trim();
  if (id === "") return;
  try {
    await invokePortal("unregister_agent", { url: portalEndpoints.unregister(), deviceId: id });
  } catch (e) {
    console.warn("[orvexia] unregister_agent failed:", rejectionText(e, "error"));
  }
}

export function readWazuhAgentConfig(body: string): WazuhAgentConfigReply | undefined {
  const reply = parseJsonObject(body.trim());
  if (!reply || reply.ok !== true) return undefined;
  const config: WazuhAgentConfigReply = {};
  const manager = readWazuhManager(reply.wazuhManager);
  if (manager) config.wazuhManager = manager;
  if (typeof reply.wazuhEnrollmentPassword === "string" && reply.wazuhEnrollmentPassword.length > 0) {
    config.wazuhEnrollmentPassword = reply.wazuhEnrollmentPassword;
  }
  const authd = portNumber(either(reply, "wazuhAuthdPort", "wazuh_authd_port"));
  if (authd !== undefined) config.wazuhAuthdPort = authd;
  return config;
}

// The portal's Wazuh agent configuration for the device, or undefined for any
// failure.
export async function fetchWazuhAgentConfig(deviceId: string): Promise<WazuhAgentConfigReply | undefined> {
  const id = deviceId.trim();
  if (id === "") return undefined;
  try {
    const reply = await invokePortal("post_wazuh_agent_config", { url: portalEndpoints.wazuhAgentConfig(), deviceId: id });
    if (reply.status < 200 || reply.status > 299 || reply.body.trim() === "") return undefined;
    return readWazuhAgentConfig(reply.body);
  } catch {
    return undefined;
  }
}

// Ends the enrolment on this computer: the portal is told (without waiting, so
// a slow portal never holds the de-enrolment up), the token and the earlier
// versions' Wazuh settings go, and the native mirror is cleared so the
// background sync stops using the old token. The device binding, the enrolled
// host name, the settings and the dismissed versions stay.
export function deenrollDevice(): Promise<void> {
  const token = readDeviceToken();
  if (token !== null && token.trim() !== "") void unregisterDevice(token);
  for (const key of [k_device_token_key, k_legacy_device_token_key, ...k_legacy_wazuh_keys]) removeStored(key);
  return invoke("mirror_portal_device_id", { deviceId: null, agentSyncUrl: null }).then(
    () => undefined,
    (e: unknown) => console.warn("[orvexia] mirror_portal_device_id failed:", rejectionText(e, "error")),
  );
}

// The portal no longer knows the device (a 404 on sync): end the enrolment
// and tell the activation gate.
export function endEnrolmentAfterNotFound(): void {
  void deenrollDevice();
  window.dispatchEvent(new Event(k_activation_lost_event));
}
