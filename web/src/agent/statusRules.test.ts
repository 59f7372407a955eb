import { describe, expect, it } from "vitest";
import type { DeviceStatsState } from "../portal/summaryPolls";
import type { WazuhAgentRecord } from "../portal/syncReply";
import { initialPortalSyncState, type PortalSyncState } from "../portal/syncState";
import { deviceStats, syncedState, wazuhRecord } from "../testing/syncFixtures";
import { deviceStatusLabel, isCoreActive, isFullyProtected, isWazuhActive, trayStatus } from "./statusRules";

const now = Date.parse("2026-03-02T10:00:00Z");
const agent = (status: string) => wazuhRecord(status, { name: "ws-1" });
const synced = (overrides: Partial<PortalSyncState> = {}): PortalSyncState => syncedState(now - 1000, overrides);
const stats = (status: string): DeviceStatsState =>
  deviceStats(now, { wazuhStatus: status, name: "ws-1", hostname: "ws-1", hardwareId: "dev-1" });
const idle: DeviceStatsState = { status: "idle" };
const failedSync = synced({ lastError: "forbidden", errorTechnical: "forbidden", syncErrorKind: "http", httpStatus: 403 });
// Passing failures since a success, that have (or have not yet) gone on long
// enough to count.
const timedOut = (streakFailed: boolean) =>
  synced({ lastError: "x", errorTechnical: "operation timed out", syncErrorKind: "timeout", failingSince: now - 30_000, streakFailed });

describe("the tray colour", () => {
  const cases: [string, boolean, PortalSyncState, DeviceStatsState, boolean, string][] = [
    ["the sync reports the agent Active", false, synced({ wazuh: agent(" Active ") }), idle, false, "green"],
    ["the statistics report it active", false, synced(), stats("active"), false, "green"],
    ["only the local service runs", false, synced(), idle, true, "green"],
    ["the agent disconnected everywhere, the service stopped", false, synced({ wazuh: agent("disconnected") }), stats("disconnected"), false, "yellow"],
    ["isolated", true, synced({ wazuh: agent("active") }), stats("active"), true, "red"],
    ["a failed sync", false, failedSync, stats("active"), true, "red"],
    ["passing failures not yet counted", false, timedOut(false), stats("active"), true, "green"],
    ["passing failures that count", false, timedOut(true), stats("active"), true, "red"],
  ];
  it.each(cases)("%s", (_what, isolated, sync, deviceStats, running, colour) => {
    expect(trayStatus(isolated, sync, deviceStats, running)).toBe(colour);
  });
});

describe("full protection", () => {
  const cases: [string, boolean, PortalSyncState, DeviceStatsState, boolean | null, boolean][] = [
    ["synced and active", false, synced(), stats("active"), false, true],
    ["nothing counted yet", false, initialPortalSyncState, stats("active"), true, false],
    ["isolated", true, synced(), stats("active"), true, false],
    ["a failed sync", false, failedSync, stats("active"), true, false],
    ["infected, in any case", false, synced({ deviceStatus: "infected" }), stats("active"), true, false],
    ["only the service, running", false, synced(), idle, true, true],
    ["the service flag counts only when exactly true", false, synced(), idle, null, false],
  ];
  it.each(cases)("%s", (_what, isolated, sync, deviceStats, running, protectedNow) => {
    expect(isFullyProtected(isolated, sync, deviceStats, running)).toBe(protectedNow);
  });

  it("reads the Wazuh agent state", () => {
    expect(isWazuhActive(agent("ACTIVE "))).toBe(true);
    expect(isWazuhActive(agent("disconnected"))).toBe(false);
    expect(isWazuhActive(null)).toBe(false);
    expect(isCoreActive(stats("Active"), initialPortalSyncState, false)).toBe(true);
    expect(isCoreActive({ status: "error", message: "x" }, initialPortalSyncState, false)).toBe(false);
  });
});

describe("the device status label", () => {
  const cases: [string, string | null, WazuhAgentRecord | null, boolean, string][] = [
    ["infected in lower case", "infected", agent("active"), true, "INFECTED"],
    ["critical", " Critical ", null, false, "CRITICAL"],
    ["empty, the service running, no record", "", null, true, "SECURE"],
    ["empty, the service stopped", "", null, false, "—"],
    ["a pending agent with the service running", "warning", agent("pending"), true, "SECURE"],
    ["never connected", null, agent("never_connected"), true, "SECURE"],
    ["an active agent keeps the portal's word", "warning", agent("active"), true, "WARNING"],
    ["the service stopped keeps the portal's word", "secure", agent("disconnected"), false, "SECURE"],
  ];
  it.each(cases)("%s", (_what, status, record, running, label) => {
    expect(deviceStatusLabel(status, record, running)).toBe(label);
  });
});
