import { describe, expect, it } from "vitest";
import { translatorFor } from "../i18n/translate";
import type { DeviceStatsState } from "../portal/summaryPolls";
import type { SyncFailure } from "../portal/syncReply";
import { initialPortalSyncState, mergeSyncResult, type PortalSyncState } from "../portal/syncState";
import { deviceStats, syncedState, wazuhRecord } from "../testing/syncFixtures";
import { trayStatus } from "../agent/statusRules";
import { cardStatus, headerStatus, type StatusInputs } from "./statusStates";

const en = translatorFor("en");
const now = Date.parse("2026-03-02T10:00:00Z");

const wazuh = wazuhRecord;

const synced = (fields: Partial<PortalSyncState> = {}): PortalSyncState =>
  syncedState(now - 60_000, {
    deviceStatus: "SECURE",
    wazuh: wazuh("active", { name: "ws-01", version: "4.7.2" }),
    ...fields,
  });

const failedHttp = (fields: Partial<PortalSyncState> = {}): Partial<PortalSyncState> => ({
  lastError: "Service Unavailable",
  errorTechnical: "HTTP 503",
  syncErrorKind: "http",
  httpStatus: 503,
  portalMessage: "m".repeat(300),
  ...fields,
});

const stats = (wazuhStatus: string, name = "", hostname = "portal-host"): DeviceStatsState =>
  deviceStats(now, { wazuhStatus, name, hostname, hardwareId: "HW-1" });

const inputs = (fields: Partial<StatusInputs> = {}): StatusInputs => ({
  networkIsolated: false,
  portalSync: synced(),
  hardwareStats: { status: "idle" },
  wazuhServiceRunning: false,
  enrolled: true,
  now,
  ...fields,
});

describe("the status header", () => {
  const cases: [string, Partial<StatusInputs>, string, string, string, string][] = [
    ["isolated with a sync error", { networkIsolated: true, portalSync: synced(failedHttp()) },
      "isolated", "red", "red", "Network isolated — no secure cloud channel"],
    ["a sync error", { portalSync: synced(failedHttp()) },
      "syncError", "amber", "amber", `The portal returned HTTP 503: ${"m".repeat(220)}`],
    ["enrolled, no sync yet", { portalSync: initialPortalSyncState },
      "syncing", "grey", "amber", "Waiting for the first server response."],
    ["INFECTED", { portalSync: synced({ deviceStatus: "INFECTED" }) },
      "infected", "red", "amber", "The device status in the portal is infected — contact IT."],
    // Compared exactly: lower case is not the infected block, and it is not
    // full protection either.
    ["infected in lower case", { portalSync: synced({ deviceStatus: "infected" }) },
      "partial", "amber", "amber", "active (v4.7.2)"],
    ["fully protected", { portalSync: synced() }, "protected", "green", "green", "Agent: ws-01 — active"],
    ["not fully active, never connected, service up",
      { portalSync: synced({ wazuh: wazuh("never_connected") }), wazuhServiceRunning: false, hardwareStats: stats("never_connected") },
      "partial", "amber", "amber", "Status: never_connected"],
    ["no Wazuh record, statistics only", { portalSync: synced({ wazuh: null }), hardwareStats: stats("disconnected") },
      "partial", "amber", "amber", "Status: disconnected"],
    ["no Wazuh record, nothing known", { portalSync: synced({ wazuh: null }) },
      "partial", "amber", "amber", "No Security Core telemetry for this device yet."],
    ["not enrolled", { enrolled: false, portalSync: initialPortalSyncState },
      "notEnrolled", "amber", "amber",
      "Enter the code from the portal (Add device) to link this agent. Without activation there is no sync."],
  ];
  it.each(cases)("%s", (_what, fields, which, tone, frame, description) => {
    const status = headerStatus(inputs(fields), "ws-01", en);
    expect([status.case, status.tone, status.frame, status.description]).toEqual([which, tone, frame, description]);
  });

  it("cuts the whole error text at 280 characters and gives the raw detail as tooltip", () => {
    const status = headerStatus(inputs({ portalSync: synced({ ...failedHttp(), syncErrorKind: null, lastError: "e".repeat(400) }) }), "h", en);
    expect(status.description).toBe("e".repeat(280));
    expect(status.tooltip).toBe("HTTP 503");
  });

  const names: [string, PortalSyncState, DeviceStatsState, string, string][] = [
    ["the sync's agent name equal to the hardware id: the host name", synced({ wazuh: wazuh("active", { name: "HW-1" }) }),
      stats("active"), "ws-01", "Agent: ws-01 — active"],
    ["without a sync record: the statistics' name", synced({ wazuh: null }), stats("active", "stats-agent"), "ws-01",
      "Agent: stats-agent — active"],
    ["no display host: the statistics' host", synced({ wazuh: wazuh("active", { name: "" }) }), stats("active"), "",
      "Agent: portal-host — active"],
    ["nothing to call it", synced({ wazuh: wazuh("active", { name: "" }) }), { status: "idle" }, "", "Agent: — — active"],
  ];
  it.each(names)("names the agent: %s", (_what, portalSync, hardwareStats, host, description) => {
    expect(headerStatus(inputs({ portalSync, hardwareStats }), host, en).description).toBe(description);
  });
});

describe("the protection status card", () => {
  const texts = (fields: Partial<StatusInputs>) => {
    const card = cardStatus(inputs(fields), en);
    return [card.case, card.tone, card.title, card.lines.map((l) => l.text)];
  };

  const cases: [string, Partial<StatusInputs>, unknown[]][] = [
    ["isolated with a sync error", { networkIsolated: true, portalSync: synced(failedHttp()) },
      ["isolated", "red", "Network is isolated",
        ["Risk mode: external connections are blocked at the firewall. Restore access from the banner above when safe."]]],
    ["a sync error before the first sync", { portalSync: { ...initialPortalSyncState, ...failedHttp({ portalMessage: "down" }) } },
      ["syncError", "amber", "Needs attention", ["The portal returned HTTP 503: down"]]],
    ["not enrolled", { enrolled: false, portalSync: initialPortalSyncState },
      ["notEnrolled", "amber", "Activation required", ["Portal → Add device → enter the 7-character code here."]]],
    ["no sync yet", { portalSync: initialPortalSyncState },
      ["pending", "grey", "Waiting for portal data", ["Automatic portal sync will run shortly. Make sure this device is enrolled."]]],
    // Upper-cased here, unlike the header.
    ["infected in lower case", { portalSync: synced({ deviceStatus: "infected" }) },
      ["infected", "red", "Attention: issue reported", ["The portal marks this device as infected. Contact support."]]],
    ["offline at the portal, with its message", { portalSync: synced({ deviceStatus: "OFFLINE", message: ` ${"x".repeat(200)} `, wazuh: wazuh("disconnected") }) },
      ["attention", "amber", "Needs attention", ["x".repeat(160), "Portal status: OFFLINE"]]],
    ["never connected while the service runs", {
      portalSync: synced({ deviceStatus: "OFFLINE", wazuh: wazuh("never_connected") }),
      wazuhServiceRunning: true,
    }, ["protected", "green", "This computer is protected", [
      "Security Core: service running — connecting to manager",
      "The protection service has not connected yet. If this persists, contact your administrator.",
    ]]],
    ["never connected, service stopped, offline at the portal", {
      portalSync: synced({ deviceStatus: "OFFLINE", wazuh: wazuh("never_connected") }),
    }, ["attention", "amber", "Needs attention", [
      "Telemetry (core): never_connected",
      "Portal status: OFFLINE",
      "The protection service has not connected yet. If this persists, contact your administrator.",
    ]]],
    ["no Wazuh record and no service", { portalSync: synced({ wazuh: null }) },
      ["attention", "amber", "Needs attention", ["No live Security Core data for this device yet.", "Portal status: SECURE"]]],
    ["a sync error after a success", { portalSync: synced({ ...failedHttp({ portalMessage: "maintenance" }), wazuh: null }) },
      ["attention", "amber", "Needs attention", ["The portal returned HTTP 503: maintenance", "Portal status: SECURE"]]],
    ["a sync error after a success that brought an active agent", { portalSync: synced(failedHttp({ portalMessage: "maintenance" })) },
      ["attention", "amber", "Needs attention", ["The portal returned HTTP 503: maintenance", "Portal status: SECURE"]]],
    ["protected", { portalSync: synced() }, ["protected", "green", "This computer is protected", ["Security Core: active (v4.7.2)"]]],
    ["protected on portal data over an hour old", { portalSync: synced({ lastSuccessAt: now - 3_700_000 }) },
      ["protected", "green", "This computer is protected", [
        "Security Core: active (v4.7.2)",
        "Portal data is more than an hour old (telemetry: active). It will refresh at the next sync.",
      ]]],
  ];
  it.each(cases)("%s", (_what, fields, expected) => {
    expect(texts(fields)).toEqual(expected);
  });

  it("gives the error line the raw detail as tooltip", () => {
    const card = cardStatus(inputs({ portalSync: synced({ ...failedHttp(), wazuh: null }) }), en);
    // The whole text is cut at 220 characters in this case.
    expect(card.lines[0]).toEqual({ text: `The portal returned HTTP 503: ${"m".repeat(190)}`, tooltip: "HTTP 503" });
  });
});

// The header, the card and the tray read the same state: none of them may
// call the device well while another reports a failure.
describe("the header, the card and the tray agree", () => {
  // A success a sync period ago, then connection resets from `since` to now.
  const outage = (since: number) => {
    const reset: SyncFailure = {
      ok: false,
      status: 0,
      error: "Connection to the portal was interrupted. Please try again shortly.",
      technical: "read body failed: error reading response body for url (x): Recv failure: Connection reset by peer",
      kind: "connection_reset",
    };
    return mergeSyncResult(mergeSyncResult(synced({ updatedAt: now - 180_000, lastSuccessAt: now - 180_000 }), reset, since), reset, now);
  };
  const told = (fields: Partial<StatusInputs>) => {
    const state = inputs(fields);
    return [
      headerStatus(state, "ws-01", en).tone,
      cardStatus(state, en).tone,
      trayStatus(state.networkIsolated, state.portalSync, state.hardwareStats, state.wazuhServiceRunning),
    ];
  };
  const cases: [string, Partial<StatusInputs>, string[]][] = [
    ["protected", {}, ["green", "green", "green"]],
    ["isolated", { networkIsolated: true }, ["red", "red", "red"]],
    ["a failed sync after a success, the agent active", { portalSync: synced(failedHttp()) }, ["amber", "amber", "red"]],
    ["a failed sync while only the service runs", { portalSync: synced({ ...failedHttp(), wazuh: null }), wazuhServiceRunning: true },
      ["amber", "amber", "red"]],
    ["a failed sync with the agent active in the statistics too", { portalSync: synced(failedHttp()), hardwareStats: stats("active") },
      ["amber", "amber", "red"]],
    ["a failed first sync", { portalSync: { ...initialPortalSyncState, ...failedHttp() } }, ["amber", "amber", "red"]],
    ["a connection reset a moment ago", { portalSync: outage(now - 10_000) }, ["green", "green", "green"]],
    ["connection resets for a minute", { portalSync: outage(now - 60_000) }, ["amber", "amber", "red"]],
    ["the portal reports the device infected, the agent active", { portalSync: synced({ deviceStatus: "INFECTED" }) },
      ["red", "red", "red"]],
  ];
  it.each(cases)("%s", (_what, fields, expected) => {
    expect(told(fields)).toEqual(expected);
  });
});
