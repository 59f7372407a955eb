// One sync attempt as the page makes it: the binding and token checks, the
// native sync command (which collects the posture, signs and sends it), and
// the outcome with its audit line. Never rejects.
import { invoke, invokePortal, rejectionText } from "../native";
import { auditLine } from "./auditLine";
import { readDeviceToken } from "./deviceToken";
import { portalEndpoints } from "./endpoints";
import { classifySyncError, syncErrorUserText } from "./syncErrors";
import { parseSyncReply, type SyncFailure, type SyncOutcome } from "./syncReply";

export const loadDeviceBinding = () => import("./deviceBinding");

// A silent attempt right after a successful silent one (the bootstrap's beside
// the loop's) answers with that outcome instead of a second request.
const k_silent_reuse_ms = 3_000;
let lastSilentSuccess: { outcome: SyncOutcome; at: number } | null = null;

// For a fresh page in the tests: the reuse memory lives as long as the page.
export function forgetSilentSyncReuse(): void {
  lastSilentSuccess = null;
}

const k_ipv4 = /^\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}$/;

async function localIpv4(): Promise<string | null> {
  try {
    const answer = await invoke<unknown>("get_local_ipv4");
    if (typeof answer !== "string") return null;
    const trimmed = answer.trim();
    return k_ipv4.test(trimmed) ? trimmed : null;
  } catch {
    return null;
  }
}

function failedCall(text: string): SyncFailure {
  auditLine("ERROR", "portal_sync", `veyra invoke: ${text}`);
  const kind = classifySyncError(text);
  return { ok: false, status: 0, error: syncErrorUserText(kind, text), technical: text, kind };
}

export async function runPortalSync(options: { silent?: boolean } = {}): Promise<SyncOutcome> {
  try {
    return await attempt(options.silent === true);
  } catch (e) {
    return failedCall(rejectionText(e, "sync failed"));
  }
}

async function attempt(silent: boolean): Promise<SyncOutcome> {
  let binding: Awaited<ReturnType<typeof loadDeviceBinding>>;
  try {
    binding = await loadDeviceBinding();
  } catch (e) {
    return failedCall(rejectionText(e, "device binding module failed to load"));
  }

  const check = await binding.assertDeviceBindingBeforeSync();
  if (!check.ok) {
    if (!silent) auditLine("WARN", "portal_sync", `sync blocked: device binding (${check.reason})`);
    const error = check.reason === "hardware_changed" ? "device_binding_hardware" : "device_binding_session";
    return { ok: false, status: 0, error, technical: check.reason, kind: "generic" };
  }

  const token = readDeviceToken();
  if (token === null || token.trim() === "") {
    if (!silent) auditLine("WARN", "portal_sync", "sync skipped: no activation token");
    return { ok: false, status: 0, error: "no_token", technical: "no_token", kind: "no_token" };
  }

  if (silent && lastSilentSuccess && Date.now() - lastSilentSuccess.at < k_silent_reuse_ms) {
    return lastSilentSuccess.outcome;
  }

  const localIp = await localIpv4();
  let reply;
  try {
    reply = await invokePortal("sync_agent", { url: portalEndpoints.sync(), deviceId: token.trim(), localIp });
  } catch (e) {
    return failedCall(rejectionText(e, "network"));
  }

  const outcome = parseSyncReply(reply.status, reply.body);
  if (outcome.ok) {
    binding.touchDeviceBindingAfterSuccessfulSync().catch(() => {});
    if (silent) lastSilentSuccess = { outcome, at: Date.now() };
  } else {
    auditLine("ERROR", "portal_sync", `veyra status=${outcome.status} kind=${outcome.kind ?? ""} err=${outcome.error}`);
  }
  return outcome;
}
