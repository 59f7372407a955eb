// What the agent context keeps in local storage.
import { readStored, removeStored, writeStored } from "../storage/localStore";

export const k_last_scan_key = "orvexia_last_scan_v1";
export const k_isolated_key = "orvexia_isolated_v1";
export const k_dismissed_update_key = "orvexia_dismiss_veyra_update_ver";
export const k_dismissed_release_key = "orvexia_dismiss_portal_release_ver";

export const readIsolated = (): boolean => readStored(k_isolated_key) === "true";
export const writeIsolated = (on: boolean): void => writeStored(k_isolated_key, on ? "true" : "false");

export function readLastScanAt(): number | null {
  const at = Date.parse(readStored(k_last_scan_key) ?? "");
  return Number.isFinite(at) ? at : null;
}

export function writeLastScanAt(at: number | null): void {
  if (at === null) removeStored(k_last_scan_key);
  else writeStored(k_last_scan_key, new Date(at).toISOString());
}

export const readDismissedUpdate = (): string | null => readStored(k_dismissed_update_key);
export const writeDismissedUpdate = (version: string): void => writeStored(k_dismissed_update_key, version);
export const readDismissedRelease = (): string | null => readStored(k_dismissed_release_key);
export const writeDismissedRelease = (version: string): void => writeStored(k_dismissed_release_key, version);
