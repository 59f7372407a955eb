// The registration check, the unregistration, the Wazuh agent configuration
// and the full de-enrolment: what an enrolled device needs from its first
// drawing on. The enrolment itself is in enrollRequest.ts, with the activation
// screen that alone uses it.
import { invoke, invokePortal, rejectionText } from "../native";
import { removeStored } from "../storage/localStore";
import { isUsableDeviceId, k_device_token_key, k_legacy_device_token_key, readDeviceToken } from "./deviceToken";
import { portalEndpoints } from "./endpoints";
import { k_legacy_wazuh_keys } from "./legacyWazuhSettings";
import { isObject, parseJsonObject, portNumber, trimmedText, type JsonObject } from "./replyFields";

export const k_wazuh_manager_port = 1514;
export const k_activation_lost_event = "orvexia:activation-lost";
export const k_wazuh_authd_port = 1515;

export interface WazuhManager {
  host: string;
  port: number;
}

export interface WazuhAgentConfigReply {
  wazuhManager?: WazuhManager;
  wazuhEnrollmentPassword?: string;
  wazuhAuthdPort?: number;
}

// Of a camelCase and a snake_case spelling, the camelCase one whenever it is
// present and not null, even when its value then does not count.
export function either(reply: JsonObject, camel: string, snake: string): unknown {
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
