// The device token: this computer's identity toward the portal, kept in local
// storage and mirrored to the native side for the windowless background sync.
import { invoke, rejectionText } from "../native";
import { readStored, removeStored } from "../storage/localStore";
import { portalEndpoints } from "./endpoints";

export const k_device_token_key = "activation_token";
// Where earlier versions kept it; moved on first read.
export const k_legacy_device_token_key = "orvexia_token";

// The token travels in a request header and, percent-encoded, as a path
// segment: control characters could break the header, and "." or ".." would be
// read as a dot segment of the path (percent-encoding leaves dots alone).
function isSafeIdText(id: string): boolean {
  const trimmed = id.trim();
  // eslint-disable-next-line no-control-regex -- control characters are what it looks for
  return trimmed !== "." && trimmed !== ".." && !/[\u0000-\u001f\u007f-\u009f]/.test(id);
}

// A device id the page may send: non-blank and safe in a header and a path.
export function isUsableDeviceId(id: string): boolean {
  return id.trim() !== "" && isSafeIdText(id);
}

// The stored token exactly as stored, or null when none is stored (or the
// stored one is unusable, or storage fails).
export function readDeviceToken(): string | null {
  const stored = readStored(k_device_token_key);
  if (stored !== null && stored.trim() !== "") return isUsableDeviceId(stored) ? stored : null;
  const legacy = readStored(k_legacy_device_token_key);
  if (legacy === null || legacy.trim() === "" || !isUsableDeviceId(legacy)) return null;
  try {
    window.localStorage.setItem(k_device_token_key, legacy);
  } catch {
    return null;
  }
  removeStored(k_legacy_device_token_key);
  return legacy;
}

// Stores the token unchanged and tells the native side the device id and the
// sync URL. A storage failure, or a token that cannot serve as an id, reaches
// the caller.
export function storeDeviceToken(token: string): void {
  if (!isSafeIdText(token)) throw new Error("unusable device token");
  window.localStorage.setItem(k_device_token_key, token);
  const deviceId = token.trim();
  invoke("mirror_portal_device_id", {
    deviceId,
    agentSyncUrl: deviceId === "" ? null : portalEndpoints.sync(),
  }).catch((e: unknown) => console.warn("[orvexia] mirror_portal_device_id failed:", rejectionText(e, "error")));
}
