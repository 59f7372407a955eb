// Enrolment with the portal from a pairing code. Only the activation screen
// enrols, so this comes with its code, not with the start page.
import { invoke, invokePortal, rejectionText } from "../native";
import { isUsableDeviceId } from "./deviceToken";
import { portalEndpoints } from "./endpoints";
import { either, readWazuhManager, type WazuhManager } from "./enrollment";
import { sanitizeHostname } from "./hostnames";
import { isObject, parseJson, parseJsonObject, portNumber, trimmedText, type JsonObject } from "./replyFields";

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
