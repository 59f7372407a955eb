// The device binding: a device token is good only on the computer it was
// enrolled on, and only while a sync confirms it at least every 720 hours.
// Loaded on first use (a script module of its own).
import { readStored, writeStored } from "../storage/localStore";
import { readDeviceToken } from "./deviceToken";
import { deenrollDevice } from "./enrollment";
import { readHardwareId } from "./portalReads";

export const k_hardware_binding_key = "orvexia_hardware_binding";
export const k_session_verified_at_key = "orvexia_session_verified_at";
export const k_binding_lifetime_ms = 720 * 3_600_000;

export type BindingCheck = { ok: true } | { ok: false; reason: "hardware_changed" | "session_stale" };

// Refuses (and ends the enrolment) when the computer's hardware id is not the
// bound one, or the last confirmation is more than 720 hours old. Without a
// hardware id, or without a stored binding, the sync goes ahead.
export async function assertDeviceBindingBeforeSync(): Promise<BindingCheck> {
  const hardwareId = await readHardwareId();
  if (hardwareId === "") return { ok: true };
  const bound = readStored(k_hardware_binding_key)?.trim();
  if (bound && bound !== hardwareId) {
    await deenrollDevice();
    return { ok: false, reason: "hardware_changed" };
  }
  const verifiedAt = Date.parse(readStored(k_session_verified_at_key) ?? "");
  if (Number.isFinite(verifiedAt) && Date.now() - verifiedAt > k_binding_lifetime_ms) {
    await deenrollDevice();
    return { ok: false, reason: "session_stale" };
  }
  return { ok: true };
}

async function bindToThisComputer(): Promise<void> {
  const hardwareId = await readHardwareId();
  if (hardwareId === "") return;
  writeStored(k_hardware_binding_key, hardwareId);
  writeStored(k_session_verified_at_key, new Date().toISOString());
}

// Right after a new device token was stored.
export function refreshDeviceBindingAfterEnroll(): Promise<void> {
  return bindToThisComputer();
}

export async function touchDeviceBindingAfterSuccessfulSync(): Promise<void> {
  if (readDeviceToken() === null) return;
  await bindToThisComputer();
}
