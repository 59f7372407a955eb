import { describe, expect, it } from "vitest";
import { readLiveSignals } from "./liveSignals";
import { samePortalReading } from "./samePortalReading";
import { readDeviceStats } from "./summaryPolls";

const feed = (alerts: unknown[]) => ({ ok: true, alerts, retentionDays: 30, windowHours: 720, maxRows: 500 });
const alert = { id: "a1", timestamp: "2026-03-02T09:00:00Z", level: 7, ruleDescription: "Login", ruleGroups: "auth" };

describe("whether a fresh answer reads as the value shown", () => {
  it("is the same read at another moment, whatever the order of the portal's keys", () => {
    const shown = readLiveSignals(feed([alert, { ...alert, id: "a2" }]), 1_000);
    const fresh = readLiveSignals(feed([{ ...alert }, { ...alert, id: "a2" }]), 26_000);
    expect(samePortalReading(shown, fresh)).toBe(true);
    const reordered = { device: { hostname: "pc", id: "d1" }, wazuh: { status: "active", id: "001" } };
    const stats = { wazuh: { id: "001", status: "active" }, device: { id: "d1", hostname: "pc" } };
    expect(samePortalReading(readDeviceStats(stats, "hw", 1), readDeviceStats(reordered, "hw", 2))).toBe(true);
  });

  const cases: [string, unknown, unknown][] = [
    ["a new alert", readLiveSignals(feed([alert]), 1), readLiveSignals(feed([{ ...alert, id: "a0" }, alert]), 2)],
    ["an alert gone", readLiveSignals(feed([alert, { ...alert, id: "a2" }]), 1), readLiveSignals(feed([alert]), 2)],
    ["a changed level deep in a list", readLiveSignals(feed([alert]), 1), readLiveSignals(feed([{ ...alert, level: 12 }]), 2)],
    ["a field that appears", readLiveSignals(feed([alert]), 1), readLiveSignals(feed([{ ...alert, mitreSummary: "T1078" }]), 2)],
    ["a limit that changes", readLiveSignals(feed([alert]), 1), readLiveSignals({ ...feed([alert]), maxRows: 100 }, 2)],
    ["an error in place of data", readLiveSignals(feed([alert]), 1), { status: "error", message: "db down" }],
    ["another error text", { status: "error", message: "db down" }, { status: "error", message: "HTTP 502" }],
    ["loading before the first answer", { status: "loading" }, readLiveSignals(feed([]), 2)],
    ["a null where a text was", { status: "ok", ip: "10.0.0.1" }, { status: "ok", ip: null }],
    ["a key missing on one side and undefined on the other", { status: "ok", a: 1 }, { status: "ok", b: undefined }],
    ["a list in place of an object", { status: "ok", v: {} }, { status: "ok", v: [] }],
    ["a number as text", { status: "ok", v: 1 }, { status: "ok", v: "1" }],
  ];
  it.each(cases)("differs on %s", (_what, shown, fresh) => {
    expect(samePortalReading(shown, fresh)).toBe(false);
    expect(samePortalReading(fresh, shown)).toBe(false);
  });
});
