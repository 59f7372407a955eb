import { describe, expect, it } from "vitest";
import { parseSyncReply, type SyncFailure, type SyncOutcome } from "./syncReply";
import {
  hasSyncError,
  initialPortalSyncState,
  isTransientForLoop,
  isTransientForMerge,
  mergeSyncResult,
  type PortalSyncState,
} from "./syncState";

const t0 = Date.parse("2026-03-02T10:00:00Z");
const success: SyncOutcome = { ok: true, wazuh: null, deviceStatus: "SECURE", message: "hello", monitoredDomain: "corp.test" };
const timeout: SyncFailure = {
  ok: false,
  status: 0,
  error: "Connection to the portal was interrupted. Please try again shortly.",
  technical: "request failed: error sending request for url (x): operation timed out",
  kind: "timeout",
};
const forbidden: SyncFailure = { ok: false, status: 403, error: "forbidden", technical: '{"error":"forbidden"}', kind: "http", portalMessage: "forbidden" };
const emptyReply = parseSyncReply(503, "") as SyncFailure;
const noToken: SyncFailure = { ok: false, status: 0, error: "no_token", technical: "no_token", kind: "no_token" };

const after = (state: PortalSyncState, ...steps: [SyncOutcome, number][]) =>
  steps.reduce((s, [outcome, at]) => mergeSyncResult(s, outcome, at), state);

describe("the two rules for a passing failure", () => {
  it("disagree on a 503 with an empty body: the state keeps its time, the loop counts a failure", () => {
    expect(isTransientForMerge(emptyReply)).toBe(true);
    expect(isTransientForLoop(emptyReply)).toBe(false);
  });

  const cases: [string, SyncFailure, boolean, boolean][] = [
    ["a time-out", timeout, true, true],
    ["an HTTP refusal", forbidden, false, false],
    ["a detail that is not passing under a passing error text", { ...forbidden, error: "gateway timeout" }, true, false],
    ["a missing technical text falls to the error", { ok: false, status: 0, error: "socket hang up", technical: "" }, true, false],
  ];
  it.each(cases)("%s", (_what, outcome, merge, loop) => {
    expect(isTransientForMerge(outcome)).toBe(merge);
    expect(isTransientForLoop(outcome)).toBe(loop);
  });
});

describe("folding outcomes into the sync state", () => {
  it("a success sets everything and clears the errors", () => {
    const state = after(initialPortalSyncState, [forbidden, t0], [success, t0 + 1000]);
    expect(state).toEqual({
      updatedAt: t0 + 1000,
      lastSuccessAt: t0 + 1000,
      deviceStatus: "SECURE",
      wazuh: null,
      message: "hello",
      lastError: null,
      errorTechnical: null,
      syncErrorKind: null,
      httpStatus: null,
      portalMessage: null,
      monitoredDomain: "corp.test",
      failingSince: 0,
      streakFailed: false,
    });
    expect(hasSyncError(state)).toBe(false);
  });

  it("keeps the monitored domain across successes without one, and drops an absent message", () => {
    const state = after(initialPortalSyncState, [success, t0], [{ ok: true, wazuh: null }, t0 + 1]);
    expect(state.monitoredDomain).toBe("corp.test");
    expect(state).not.toHaveProperty("message");
    expect(state.deviceStatus).toBeNull();
    expect(after(initialPortalSyncState, [{ ok: true, wazuh: null }, t0]).monitoredDomain).toBeNull();
  });

  it("no token clears the error fields and leaves the time alone; it is no sync error", () => {
    const state = after(initialPortalSyncState, [success, t0], [forbidden, t0 + 10], [noToken, t0 + 20]);
    expect(state).toMatchObject({ updatedAt: t0 + 10, lastError: null, errorTechnical: null, syncErrorKind: null, httpStatus: null });
    expect(hasSyncError(state)).toBe(false);
    expect(hasSyncError({ ...initialPortalSyncState, syncErrorKind: "no_token", lastError: "x" })).toBe(false);
  });

  it("a real failure sets the error fields and the time, and keeps what the last success brought", () => {
    const state = after(initialPortalSyncState, [success, t0], [forbidden, t0 + 10]);
    expect(state).toMatchObject({
      updatedAt: t0 + 10,
      lastSuccessAt: t0,
      deviceStatus: "SECURE",
      message: "hello",
      monitoredDomain: "corp.test",
      lastError: "forbidden",
      errorTechnical: '{"error":"forbidden"}',
      syncErrorKind: "http",
      httpStatus: 403,
      portalMessage: "forbidden",
    });
    expect(hasSyncError(state)).toBe(true);
  });

  it("a passing failure keeps the time; the 503 with an empty body is one", () => {
    const state = after(initialPortalSyncState, [success, t0], [emptyReply, t0 + 10]);
    expect(state).toMatchObject({
      updatedAt: t0,
      lastError: emptyReply.error,
      errorTechnical: emptyReply.error,
      syncErrorKind: "http",
      httpStatus: 503,
    });
    expect(hasSyncError(state)).toBe(false);
  });

  it("an outcome without a kind gets http with a status and generic without", () => {
    const bare = (status: number): SyncFailure => ({ ok: false, status, error: " e ", technical: "  " });
    expect(mergeSyncResult(initialPortalSyncState, bare(418), t0)).toMatchObject({
      syncErrorKind: "http",
      httpStatus: 418,
      lastError: "e",
      errorTechnical: "e",
    });
    expect(mergeSyncResult(initialPortalSyncState, bare(0), t0)).toMatchObject({ syncErrorKind: "generic", httpStatus: null });
    expect(mergeSyncResult(initialPortalSyncState, { ...timeout, kind: "timeout" }, t0).httpStatus).toBeNull();
  });
});

describe("whether the screens show the sync as failed", () => {
  const minute = 60_000;
  const cases: [string, [SyncOutcome, number][], boolean][] = [
    ["nothing yet", [], false],
    ["a passing failure before anything counted", [[timeout, t0]], true],
    ["a passing failure right after a success", [[success, t0], [timeout, t0 + 10_000]], false],
    ["the first passing failure long after the success", [[success, t0], [timeout, t0 + 600_000]], false],
    ["passing failures for just under a minute", [[success, t0], [timeout, t0 + 180_000], [timeout, t0 + 180_000 + minute - 1]], false],
    ["passing failures for a minute", [[success, t0], [timeout, t0 + 180_000], [timeout, t0 + 180_000 + minute]], true],
    ["a success ends the outage", [[success, t0], [timeout, t0 + 1], [timeout, t0 + 1 + minute], [success, t0 + 2 * minute], [timeout, t0 + 3 * minute]], false],
    // A real failure stands until a success, however passing what follows looks.
    ["a passing failure after a real one", [[success, t0], [forbidden, t0 + 1], [timeout, t0 + 2]], true],
    ["a passing failure after only real failures", [[forbidden, t0], [timeout, t0 + 1]], true],
    ["a real failure", [[success, t0], [forbidden, t0 + 1]], true],
  ];
  it.each(cases)("%s", (_what, steps, failed) => {
    expect(hasSyncError(after(initialPortalSyncState, ...steps))).toBe(failed);
  });

  it("counts a kind without any text as failed", () => {
    expect(hasSyncError({ ...initialPortalSyncState, syncErrorKind: "generic" })).toBe(true);
  });
});
