// The six local posture checks of Security Health: what each reads of the
// native posture snapshot, and how the page sorts them into lists.
import type { PostureSnapshot } from "../../native";

export type PostureCheckId = "firewall" | "antivirus" | "updates" | "encryption" | "uac" | "integrity";
export type PostureCheckStatus = "unknown" | "loading" | "ok" | "warn" | "issue";

export interface PostureCheck {
  id: PostureCheckId;
  status: PostureCheckStatus;
}

// The order every list of checks keeps.
export const postureCheckIds: readonly PostureCheckId[] = [
  "firewall",
  "antivirus",
  "updates",
  "encryption",
  "uac",
  "integrity",
];

const k_snapshot_keys: Record<Exclude<PostureCheckId, "integrity">, keyof PostureSnapshot> = {
  firewall: "firewall_ok",
  antivirus: "antivirus_active",
  updates: "updates_ok",
  encryption: "disk_encrypted",
  uac: "uac_enabled",
};

// The snapshot comes from native code, but a field it lacks counts as a
// failed check rather than an error.
export function postureCheckStatus(id: PostureCheckId, snapshot: Partial<PostureSnapshot> | null | undefined): PostureCheckStatus {
  const on = (key: keyof PostureSnapshot) => Boolean(snapshot?.[key]);
  if (id === "integrity") {
    if (on("integrity_ok")) return "ok";
    // A build without an integrity manifest (a development build) cannot be
    // verified: a warning, not a failure.
    return on("integrity_dev_mode") ? "warn" : "issue";
  }
  return on(k_snapshot_keys[id]) ? "ok" : "issue";
}

export function checksWithStatus(status: PostureCheckStatus): PostureCheck[] {
  return postureCheckIds.map((id) => ({ id, status }));
}

export function checksFromSnapshot(snapshot: Partial<PostureSnapshot> | null | undefined): PostureCheck[] {
  return postureCheckIds.map((id) => ({ id, status: postureCheckStatus(id, snapshot) }));
}

// Failed: an issue or a warning; passed: ok. Checks still loading or unknown
// are in neither list.
export function splitChecks(checks: readonly PostureCheck[]): { failed: PostureCheck[]; passed: PostureCheck[] } {
  const ordered = [...checks].sort((a, b) => postureCheckIds.indexOf(a.id) - postureCheckIds.indexOf(b.id));
  return {
    failed: ordered.filter((c) => c.status === "issue" || c.status === "warn"),
    passed: ordered.filter((c) => c.status === "ok"),
  };
}

export function allChecksPass(checks: readonly PostureCheck[]): boolean {
  return checks.length === postureCheckIds.length && checks.every((c) => c.status === "ok");
}
