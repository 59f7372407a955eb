// How the screens read device data from the portal: signed GETs under the
// device token, or the hardware id before any enrolment.
import { invoke, invokePortal, invokePortalJson, type PortalHttpResult, type PortalJsonResult } from "../native";
import { isUsableDeviceId, readDeviceToken } from "./deviceToken";
import { cut, isObject, parseJson, trimmedText, type JsonObject } from "./replyFields";

// The trimmed hardware id; an empty text when there is none (a rejection counts as none).
export async function readHardwareId(): Promise<string> {
  try {
    const id = await invoke<unknown>("get_hardware_id");
    return typeof id === "string" ? id.trim() : "";
  } catch {
    return "";
  }
}

// The trimmed device token when one is stored, else the hardware id, else null.
export async function portalDeviceIdForReads(): Promise<string | null> {
  const token = readDeviceToken();
  if (token !== null && token.trim() !== "") return token.trim();
  const hardwareId = await readHardwareId();
  return hardwareId !== "" && isUsableDeviceId(hardwareId) ? hardwareId : null;
}

// A signed GET under the read id (a caller that already has it for the path
// passes it on); a rejected command (no reply) reaches the caller.
export async function portalSignedGet(url: string, deviceId?: string | null): Promise<PortalHttpResult> {
  const id = deviceId === undefined ? await portalDeviceIdForReads() : deviceId;
  return invokePortal("portal_http_get", { url, deviceId: id });
}

export const k_portal_message_max = 220;

export type PortalRead =
  | { kind: "no_id" }
  // No reply, a 2xx reply that is not a JSON object, or (as the caller asks)
  // any reply that is not JSON.
  | { kind: "unreadable" }
  // A status outside 200 to 299, with the portal's error text or "HTTP <status>".
  | { kind: "http"; status: number; message: string }
  | { kind: "ok"; deviceId: string; reply: JsonObject };

// How a reply outside 200 to 299 whose body is not JSON is read: as no answer
// of the portal's at all ("no_answer": the summary polls read the body before
// they judge the status, so a proxy's error page reads as an unreachable
// portal), or as a refusal by its status ("by_status": the live feed judges
// the status first).
export type NonJsonErrorReply = "no_answer" | "by_status";

// One read of device data at the path made from the read id.
export async function readDeviceData(
  pathFor: (deviceId: string) => string,
  nonJsonErrorReply: NonJsonErrorReply,
): Promise<PortalRead> {
  const deviceId = await portalDeviceIdForReads();
  if (deviceId === null) return { kind: "no_id" };
  let reply: PortalJsonResult;
  try {
    // The body comes parsed when it is JSON: the alert feed runs to several MB.
    reply = await invokePortalJson("portal_http_get", { url: pathFor(deviceId), deviceId });
  } catch {
    return { kind: "unreadable" };
  }
  const value = "json" in reply ? reply.json : parseJson(reply.body.trim());
  const body = isObject(value) ? value : undefined;
  if (reply.status < 200 || reply.status > 299) {
    if (value === undefined && nonJsonErrorReply === "no_answer") return { kind: "unreadable" };
    const message = trimmedText(body?.error) ?? `HTTP ${reply.status}`;
    return { kind: "http", status: reply.status, message: cut(message, k_portal_message_max) };
  }
  return body ? { kind: "ok", deviceId, reply: body } : { kind: "unreadable" };
}
