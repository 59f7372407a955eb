import { describe, expect, it } from "vitest";
import type { PostureSnapshot } from "../../native";
import type { LiveSignalsState } from "../../portal/liveSignals";
import type { SecuritySummaryState } from "../../portal/summaryPolls";
import { initialPortalSyncState, type PortalSyncState } from "../../portal/syncState";
import {
  failedSyncState,
  idleStats,
  passingPosture,
  signalAt,
  statsWith,
  summaryOk,
  syncedState,
  wazuhRecord,
} from "./healthFixtures";
import { bucketCounts, coreStatus, eventsThisMonth, overallHealth, type HealthInputs, type PostureRead } from "./healthStatus";
import {
  allChecksPass,
  checksFromSnapshot,
  checksWithStatus,
  postureCheckIds,
  postureCheckStatus,
  splitChecks,
  type PostureCheck,
} from "./postureChecks";

const now = Date.parse("2026-03-02T10:00:00Z");
const allTrue = passingPosture();

describe("the posture checks", () => {
  it("reads each check from its snapshot key; a missing key is a failure, and only integrity warns", () => {
    expect(checksFromSnapshot(allTrue).map((c) => c.status)).toEqual(["ok", "ok", "ok", "ok", "ok", "ok"]);
    const cases: [string, Partial<PostureSnapshot> | null, string[]][] = [
      ["all false", { integrity_dev_mode: false }, ["issue", "issue", "issue", "issue", "issue", "issue"]],
      ["an empty snapshot", {}, ["issue", "issue", "issue", "issue", "issue", "issue"]],
      ["no snapshot at all", null, ["issue", "issue", "issue", "issue", "issue", "issue"]],
      ["a development build", { ...allTrue, integrity_ok: false, integrity_dev_mode: true }, ["ok", "ok", "ok", "ok", "ok", "warn"]],
      ["a verified build flagged as development", { ...allTrue, integrity_dev_mode: true }, ["ok", "ok", "ok", "ok", "ok", "ok"]],
      ["a hash mismatch", { ...allTrue, integrity_ok: false, integrity_status_code: "mismatch" }, ["ok", "ok", "ok", "ok", "ok", "issue"]],
      ["only the firewall off", { ...allTrue, firewall_ok: false }, ["issue", "ok", "ok", "ok", "ok", "ok"]],
      ["only encryption off", { ...allTrue, disk_encrypted: false }, ["ok", "ok", "ok", "issue", "ok", "ok"]],
    ];
    for (const [what, snapshot, statuses] of cases) {
      expect(postureCheckIds.map((id) => postureCheckStatus(id, snapshot)), what).toEqual(statuses);
    }
  });

  it("splits into failed (issue and warn) and passed, in the fixed order, leaving out loading and unknown", () => {
    const checks: PostureCheck[] = [
      { id: "integrity", status: "warn" },
      { id: "uac", status: "ok" },
      { id: "updates", status: "loading" },
      { id: "firewall", status: "issue" },
      { id: "antivirus", status: "ok" },
      { id: "encryption", status: "unknown" },
    ];
    const { failed, passed } = splitChecks(checks);
    expect(failed.map((c) => c.id)).toEqual(["firewall", "integrity"]);
    expect(passed.map((c) => c.id)).toEqual(["antivirus", "uac"]);
    expect(allChecksPass(checks)).toBe(false);
    expect(allChecksPass(checksWithStatus("ok"))).toBe(true);
    expect(allChecksPass(checksWithStatus("ok").slice(1))).toBe(false);
  });
});

const stats = (status: string) => statsWith(status, now);

const inputs = (overrides: Partial<HealthInputs> = {}): HealthInputs => ({
  networkIsolated: false,
  portalSync: syncedState(now),
  hardwareStats: idleStats,
  securitySummary: summaryOk(),
  wazuhServiceRunning: true,
  ...overrides,
});

const okChecks = checksWithStatus("ok");
const withOne = (status: PostureCheck["status"]) =>
  okChecks.map((c) => (c.id === "integrity" ? { ...c, status } : c));
const notProtected: PortalSyncState = syncedState(now, { wazuh: wazuhRecord("disconnected") });

describe("the overall state", () => {
  const idle: PostureRead = { loading: false, readFailed: false };
  const running: PostureRead = { loading: true, readFailed: false };
  const failedRead: PostureRead = { loading: false, readFailed: true };
  const cases: [string, Partial<HealthInputs>, PostureCheck[], PostureRead, string][] = [
    ["everything passes and the portal agrees", {}, okChecks, idle, "secure"],
    ["the network is isolated", { networkIsolated: true }, okChecks, idle, "at_risk"],
    ["the sync failed", { portalSync: failedSyncState(now) }, okChecks, idle, "at_risk"],
    ["the summary is an error, every check passing", { securitySummary: { status: "error", message: "x" } }, okChecks, idle, "at_risk"],
    ["a check warns", {}, withOne("warn"), idle, "at_risk"],
    ["a check fails, even while another loads", {}, withOne("issue").map((c, i) => (i === 0 ? { ...c, status: "loading" } : c)), running, "at_risk"],
    ["synced but not fully protected", { portalSync: notProtected, wazuhServiceRunning: false }, okChecks, idle, "at_risk"],
    ["synced, not protected, checks still loading", { portalSync: notProtected, wazuhServiceRunning: false }, checksWithStatus("loading"), running, "at_risk"],
    ["infected per the portal", { portalSync: syncedState(now, { deviceStatus: "INFECTED" }) }, okChecks, idle, "at_risk"],
    ["a refresh runs", {}, okChecks, running, "checking"],
    ["one check is loading", {}, withOne("loading"), idle, "checking"],
    ["all checks unknown, the first read not yet started", {}, checksWithStatus("unknown"), idle, "checking"],
    ["the read failed", {}, checksWithStatus("unknown"), failedRead, "unavailable"],
    ["the read failed, nothing synced yet", { portalSync: initialPortalSyncState }, checksWithStatus("unknown"), failedRead, "unavailable"],
    ["the read failed on an isolated network", { networkIsolated: true }, checksWithStatus("unknown"), failedRead, "at_risk"],
    ["the read failed, synced but not fully protected", { portalSync: notProtected, wazuhServiceRunning: false }, checksWithStatus("unknown"), failedRead, "at_risk"],
    ["no sync yet", { portalSync: initialPortalSyncState }, okChecks, idle, "checking"],
    ["the summary is loading", { securitySummary: { status: "loading" } }, okChecks, idle, "checking"],
    ["the summary was never asked", { securitySummary: { status: "idle" } }, okChecks, idle, "checking"],
    ["one check unknown, the rest passing", {}, withOne("unknown"), idle, "secure"],
  ];
  it.each(cases)("%s", (_what, agent, checks, posture, expected) => {
    expect(overallHealth(inputs(agent), checks, posture)).toBe(expected);
  });
});

describe("the core status heading", () => {
  const cases: [string, Partial<HealthInputs>, string][] = [
    ["isolated, even when protected", { networkIsolated: true }, "isolated"],
    ["fully protected", {}, "active"],
    ["protected through the portal's statistics", { portalSync: syncedState(now, { wazuh: null }), hardwareStats: stats("active"), wazuhServiceRunning: false }, "active"],
    ["never synced and no Wazuh row", { portalSync: initialPortalSyncState }, "noTelemetry"],
    ["never synced, the first attempt failed", { portalSync: { ...failedSyncState(now), updatedAt: 0, lastSuccessAt: 0, wazuh: null } }, "degraded"],
    ["synced, the agent disconnected, no service", { portalSync: notProtected, wazuhServiceRunning: false }, "degraded"],
    ["the sync failed", { portalSync: failedSyncState(now) }, "degraded"],
  ];
  it.each(cases)("%s", (_what, agent, expected) => {
    expect(coreStatus(inputs(agent))).toBe(expected);
  });
});

describe("the vulnerability buckets", () => {
  const cases: [string, SecuritySummaryState, ReturnType<typeof bucketCounts>][] = [
    [
      "critical 2, high 1, medium 0, low 4, compliance fail 3",
      summaryOk({ critical: 2, high: 1, medium: 0, low: 4 }, { fail: 3 }),
      { critical: 3, improvements: 4, complianceFail: 3, healthyEarned: false },
    ],
    ["nothing to fix", summaryOk({ critical: 0, high: 0 }), { critical: 0, improvements: 0, complianceFail: 0, healthyEarned: true }],
    ["only compliance failures", summaryOk({}, { fail: 1 }), { critical: 0, improvements: 0, complianceFail: 1, healthyEarned: false }],
    [
      "texts, null, NaN and other spellings count 0",
      summaryOk({ critical: "5", high: null, medium: Number.NaN, low: Infinity, Critical: 9, HIGH: 2 }),
      { critical: 0, improvements: 0, complianceFail: 0, healthyEarned: true },
    ],
    ["the summary is an error", { status: "error", message: "down" }, { critical: 0, improvements: 0, complianceFail: 0, healthyEarned: false }],
    ["the summary is loading", { status: "loading" }, { critical: 0, improvements: 0, complianceFail: 0, healthyEarned: false }],
  ];
  it.each(cases)("%s", (_what, summary, expected) => {
    expect(bucketCounts(summary)).toEqual(expected);
  });
});

describe("the month's events", () => {
  // Local times in Europe/Sofia; October 2026 ends its summer time on the 25th.
  const local = (text: string) => new Date(text).getTime();
  const feed = (...times: string[]): LiveSignalsState => ({
    status: "ok",
    checkedAt: now,
    events: times.map((t, i) => signalAt(local(t), `e${i}`)),
  });

  it("counts the current local calendar month only", () => {
    const events = feed("2026-10-31T23:59:00", "2026-11-01T00:00:00", "2026-11-15T12:00:00", "2025-11-10T12:00:00");
    expect(eventsThisMonth(events, local("2026-11-20T10:00:00"))).toBe(2);
    // The last minute of October in local time (21:59 UTC) is still October.
    expect(eventsThisMonth(events, local("2026-10-31T23:59:30"))).toBe(1);
    // Across the change back to winter time inside the month.
    expect(eventsThisMonth(feed("2026-10-01T00:00:00", "2026-10-25T03:30:00", "2026-09-30T23:59:00"), local("2026-10-28T09:00:00"))).toBe(2);
  });

  it("is 0 until the feed has answered", () => {
    expect(eventsThisMonth({ status: "loading" }, now)).toBe(0);
    expect(eventsThisMonth({ status: "error", message: "x" }, now)).toBe(0);
  });
});
