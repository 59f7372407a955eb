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
};

// Three sync periods: after that long without a success, failures that are
// each only passing still add up to a failed state.
export const k_sync_stale_after_ms = 540_000;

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
    };
    if (outcome.message !== undefined) next.message = outcome.message;
    return next;
  }
  if (outcome.kind === "no_token") {
    return { ...state, lastError: null, errorTechnical: null, syncErrorKind: null, httpStatus: null, portalMessage: null };
  }
  const kind: SyncErrorKind = outcome.kind ?? (outcome.status > 0 ? "http" : "generic");
  const errorFields = {
    lastError: trimmedOrNull(outcome.error),
    errorTechnical: trimmedOrNull(outcome.technical.trim() || outcome.error),
    syncErrorKind: kind,
    httpStatus: kind === "http" && outcome.status > 0 ? outcome.status : null,
    portalMessage: trimmedOrNull(outcome.portalMessage),
  };
  return { ...state, ...errorFields, updatedAt: isTransientForMerge(outcome) ? state.updatedAt : now };
}

// Whether a status screen shows the sync as failed. A passing failure after a
// counted outcome does not, as long as a success came within three periods.
export function hasSyncError(state: PortalSyncState, now: number = Date.now()): boolean {
  if (state.syncErrorKind === "no_token") return false;
  const detail = (state.errorTechnical ?? state.lastError ?? "").trim();
  if (state.updatedAt > 0 && detail !== "" && isTransientPortalError(detail)) {
    return state.lastSuccessAt === 0 || now - state.lastSuccessAt > k_sync_stale_after_ms;
  }
  return detail !== "" || state.syncErrorKind !== null;
}
