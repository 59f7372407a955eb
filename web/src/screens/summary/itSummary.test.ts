import { describe, expect, it } from "vitest";
import { initialPortalSyncState, type PortalSyncState } from "../../portal/syncState";
import type { WazuhAgentRecord } from "../../portal/syncReply";
import type { DeviceStatsState, SecuritySummaryState } from "../../portal/summaryPolls";
import { buildItSummary, type ItSummaryInput } from "./itSummary";

const wazuh = (fields: Partial<WazuhAgentRecord>): WazuhAgentRecord => ({
  id: "001",
  name: "",
  status: "",
  lastKeepAlive: null,
  ip: null,
  version: null,
  osName: null,
  syscheckLastStart: null,
  syscheckLastEnd: null,
  ...fields,
});

const stats = (device: Partial<{ id: string; hostname: string; displayName: string | null }>, hardwareId = "HW-1"): DeviceStatsState => ({
  status: "ok",
  checkedAt: 0,
  hardwareId,
  device: { id: "dev-9", hostname: "", displayName: null, ...device },
  wazuh: { id: "", name: "", status: "", lastKeepAlive: null, ip: null, version: null, osName: null },
});

const input = (fields: Partial<ItSummaryInput> = {}, sync: Partial<PortalSyncState> = {}): ItSummaryInput => ({
  portalSync: { ...initialPortalSyncState, ...sync },
  hardwareStats: { status: "idle" },
  securitySummary: { status: "idle" },
  nis2Summary: { status: "idle" },
  lastScanLabel: "no scan yet",
  ...fields,
});

const lines = (fields: Partial<ItSummaryInput> = {}, sync: Partial<PortalSyncState> = {}) =>
  buildItSummary(input(fields, sync)).split("\n");

describe("the IT summary", () => {
  it("before anything has loaded", () => {
    expect(buildItSummary(input())).toBe(
      [
        "Orvexia — IT summary (app v1.0.0)",
        "Portal: https://www.orvexia-portal.example",
        "Device status (portal): —",
        "Device: —",
        "Security Core: no telemetry row in last sync",
        "Last scan / check label: no scan yet",
        "Vulnerability summary: not loaded",
        "NIS2: not loaded",
        "",
        "— End —",
      ].join("\n"),
    );
  });

  it("with every portal value loaded", () => {
    const securitySummary = {
      status: "ok",
      checkedAt: 0,
      wazuhAgentLinked: true,
      vulnerabilities: {
        bySeverity: { critical: 1, high: "2", medium: 3, low: Number.NaN, Critical: 7 },
        hint: "Agent not linked",
        items: [{ id: "a", title: "t", severity: "High", cve: null }],
      },
      compliance: {
        totals: { pass: 40, fail: 9, invalid: 1, total: 50 },
        items: [
          { id: "p1", title: "CIS", status: "ok" },
          { id: "p2", title: "CIS 2", status: "fail" },
        ],
      },
    } as SecuritySummaryState;
    expect(
      lines(
        {
          hardwareStats: stats({ displayName: "Front desk", hostname: "desk-01" }),
          securitySummary,
          nis2Summary: { status: "ok", checkedAt: 0, overallScore: 66.5, measureCount: 18 },
          lastScanLabel: "преди 5 минути",
        },
        { deviceStatus: "SECURE", wazuh: wazuh({ name: "HW-1", status: "active", version: " 4.7.2 " }) },
      ).slice(2),
    ).toEqual([
      "Device status (portal): SECURE",
      "Device: Front desk",
      "Security Core: desk-01 — active (v4.7.2)",
      "Last scan / check label: преди 5 минути",
      "Portal Wazuh agent id linked: yes",
      "Portal vulnerability hint: Agent not linked",
      "Vulnerabilities (by severity): critical=1 high=0 medium=3 low=0",
      "Compliance (SCA totals): pass=40 fail=9 invalid=1 total=50",
      "Detailed vulnerability rows from portal: 1",
      "Detailed compliance rows from portal: 2",
      "NIS2 org summary: 67% (18 measures)",
      "",
      "— End —",
    ]);
  });

  it.each([
    { name: "display name first", device: { displayName: "Kiosk", hostname: "k-1" }, line: "Device: Kiosk" },
    { name: "an empty display name gives the host name", device: { displayName: "", hostname: "k-1" }, line: "Device: k-1" },
    { name: "then the id", device: { displayName: null, hostname: "" }, line: "Device: dev-9" },
    { name: "an empty id stays empty", device: { id: "", hostname: "" }, line: "Device: " },
  ])("device line: $name", ({ device, line }) => {
    expect(lines({ hardwareStats: stats(device) })[3]).toBe(line);
  });

  it.each([
    {
      name: "a name that repeats the host name in other case gives the host name",
      record: { name: "DESKTOP-1", status: "Active" },
      hardwareStats: stats({ hostname: "desktop-1" }),
      line: "Security Core: desktop-1 — active",
    },
    {
      name: "an empty name while the statistics are not loaded",
      record: { name: "", status: "disconnected" },
      hardwareStats: { status: "loading" } as DeviceStatsState,
      line: "Security Core:  — disconnected",
    },
    {
      name: "another state keeps its own letter case",
      record: { name: "WS-7", status: " Never_Connected " },
      hardwareStats: { status: "idle" } as DeviceStatsState,
      line: "Security Core: WS-7 — Never_Connected",
    },
    {
      name: "no state at all",
      record: { name: "WS-7", status: "  " },
      hardwareStats: { status: "idle" } as DeviceStatsState,
      line: "Security Core: WS-7 — —",
    },
    {
      name: "a name equal to the hardware id without a host name",
      record: { name: "hw-1", status: "active" },
      hardwareStats: stats({ hostname: "" }, "HW-1"),
      line: "Security Core: hw-1 — active",
    },
  ])("Security Core line: $name", ({ record, hardwareStats, line }) => {
    expect(lines({ hardwareStats }, { wazuh: wazuh(record) })[4]).toBe(line);
  });

  it.each([
    { name: "summary error", fields: { securitySummary: { status: "error", message: "HTTP 500" } }, line: "Vulnerability summary error: HTTP 500" },
    { name: "NIS2 unavailable without a message", fields: { nis2Summary: { status: "unavailable", message: "" } }, line: "NIS2: unavailable (—)" },
    { name: "NIS2 unavailable with one", fields: { nis2Summary: { status: "unavailable", message: "HTTP 403" } }, line: "NIS2: unavailable (HTTP 403)" },
  ])("$name", ({ fields, line }) => {
    expect(lines(fields as Partial<ItSummaryInput>)).toContain(line);
  });

  it("an ok summary without a hint or rows leaves those lines out", () => {
    const out = lines({
      securitySummary: {
        status: "ok",
        checkedAt: 0,
        wazuhAgentLinked: false,
        vulnerabilities: { bySeverity: {}, items: [] },
        compliance: { totals: { pass: 0, fail: 0, invalid: 0, total: 0 } },
      },
    });
    expect(out.slice(6, -3)).toEqual([
      "Portal Wazuh agent id linked: no",
      "Vulnerabilities (by severity): critical=0 high=0 medium=0 low=0",
      "Compliance (SCA totals): pass=0 fail=0 invalid=0 total=0",
    ]);
  });
});
