// The shared sync state every status screen reads, and how each outcome folds
// into it.
import { isTransientPortalError, type SyncErrorKind } from "./syncErrors";
import type { SyncFailure, SyncOutcome, WazuhAgentRecord } from "./syncReply";

export interface PortalSyncState {
  // The last outcome that counted (0: none yet).
  updatedAt: number;
  // The last successful sync (0: none yet).
  lastSuccessAt: number;
  deviceStatus: string | null;
  wazuh: WazuhAgentRecord | null;
  message?: string;
  lastError: string | null;
  errorTechnical: string | null;
  syncErrorKind: SyncErrorKind | null;
  httpStatus: number | null;
  portalMessage: string | null;
  // Kept across syncs that do not send one.
  monitoredDomain?: string | null;
  // The first failed outcome since the last success (0: none since), and
  // whether those failures count as failed however passing the latest looks.
  failingSince: number;
  streakFailed: boolean;
}

export const initialPortalSyncState: PortalSyncState = {
  updatedAt: 0,
  lastSuccessAt: 0,
  deviceStatus: null,
  wazuh: null,
  lastError: null,
  errorTechnical: null,
  syncErrorKind: null,
  httpStatus: null,
  portalMessage: null,
  failingSince: 0,
  streakFailed: false,
};

// Failures that each look passing still add up to a failed state once they
// have gone on for this long. The loop retries a passing failure after 10 s,
// so a blip that one retry mends stays hidden, while an outage is shown by the
// first failure a minute or more after the first one: within two minutes even
// when every attempt runs into the client's time-outs.
export const k_passing_failures_grace_ms = 60_000;

const trimmedOrNull = (text: string | undefined): string | null => {
  const trimmed = (text ?? "").trim();
  return trimmed === "" ? null : trimmed;
};

// The state keeps its last counted time for a failure that looks passing,
// judged on its detail (technical, else error) or its error text.
export function isTransientForMerge(outcome: SyncFailure): boolean {
  const detail = outcome.technical.trim() || outcome.error.trim();
  const errorText = outcome.error || `HTTP ${outcome.status}`;
  return isTransientPortalError(detail) || isTransientPortalError(errorText);
}

// The loop counts a failure as passing only by its detail: an empty technical
// text stays empty (a 503 with an empty body counts as a real failure there).
export function isTransientForLoop(outcome: SyncFailure): boolean {
  return isTransientPortalError((outcome.technical ?? outcome.error).trim());
}

// The detail a status screen judges a failure by.
const errorDetail = (state: Pick<PortalSyncState, "errorTechnical" | "lastError">): string =>
  (state.errorTechnical ?? state.lastError ?? "").trim();

export function mergeSyncResult(state: PortalSyncState, outcome: SyncOutcome, now: number = Date.now()): PortalSyncState {
  if (outcome.ok) {
    const next: PortalSyncState = {
      updatedAt: now,
      lastSuccessAt: now,
      deviceStatus: outcome.deviceStatus ?? null,
      wazuh: outcome.wazuh,
      lastError: null,
      errorTechnical: null,
      syncErrorKind: null,
      httpStatus: null,
      portalMessage: null,
      monitoredDomain: outcome.monitoredDomain ?? state.monitoredDomain ?? null,
      failingSince: 0,
      streakFailed: false,
    };
    if (outcome.message !== undefined) next.message = outcome.message;
    return next;
  }
  if (outcome.kind === "no_token") {
    return {
      ...state,
      lastError: null,
      errorTechnical: null,
      syncErrorKind: null,
      httpStatus: null,
      portalMessage: null,
      failingSince: 0,
      streakFailed: false,
    };
  }
  const kind: SyncErrorKind = outcome.kind ?? (outcome.status > 0 ? "http" : "generic");
  const errorFields = {
    lastError: trimmedOrNull(outcome.error),
    errorTechnical: trimmedOrNull(outcome.technical.trim() || outcome.error),
    syncErrorKind: kind,
    httpStatus: kind === "http" && outcome.status > 0 ? outcome.status : null,
    portalMessage: trimmedOrNull(outcome.portalMessage),
  };
  const failingSince = state.failingSince > 0 ? state.failingSince : now;
  const passing = isTransientPortalError(errorDetail(errorFields));
  return {
    ...state,
    ...errorFields,
    updatedAt: isTransientForMerge(outcome) ? state.updatedAt : now,
    failingSince,
    // A real failure, or passing ones that went on past the grace, and the
    // streak stays failed until a success.
    streakFailed: state.streakFailed || !passing || now - failingSince >= k_passing_failures_grace_ms,
  };
}

// Whether a status screen shows the sync as failed. A passing failure after a
// counted outcome does not, while every failure since the last success was
// passing and the first is younger than the grace. Judged on the folded
// outcomes alone, so that the header, the card and the tray change together.
export function hasSyncError(state: PortalSyncState): boolean {
  if (state.syncErrorKind === "no_token") return false;
  const detail = errorDetail(state);
  if (state.updatedAt > 0 && detail !== "" && isTransientPortalError(detail)) return state.streakFailed;
  return detail !== "" || state.syncErrorKind !== null;
}
