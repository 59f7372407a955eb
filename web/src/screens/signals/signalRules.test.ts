import { describe, expect, it } from "vitest";
import type { SignalEvent } from "../../portal/liveSignals";
import {
  defaultSignalRange,
  isRiskWorthy,
  nextLocalMidnight,
  presetSignalRange,
  rangeHintFigures,
  severityBand,
  shiftDate,
  signalListStages,
} from "./signalRules";

// Local times in Europe/Sofia (the test run's zone).
const at = (local: string) => new Date(local).getTime();

let seq = 0;
function signal(local: string, level: number, extra: Partial<SignalEvent> = {}): SignalEvent {
  seq += 1;
  return { id: `s${seq}`, ts: at(local), timestamp: new Date(at(local)).toISOString(), level, rule: "Rule", ...extra };
}

describe("severity bands", () => {
  it.each([
    [15, "critical", 4, "security.sevCrit"],
    [13, "critical", 4, "security.sevCrit"],
    [12, "high", 3, "security.sevHigh"],
    [10, "high", 3, "security.sevHigh"],
    [9, "medium", 2, "security.sevMed"],
    [7, "medium", 2, "security.sevMed"],
    [6, "low", 1, "security.sevLow"],
    [4, "low", 1, "security.sevLow"],
    [3, "info", 0, "logs.sevInfo"],
    [0, "info", 0, "logs.sevInfo"],
  ])("level %i is %s", (level, band, rank, shortKey) => {
    expect(severityBand(level)).toMatchObject({ band, rank, shortKey });
  });
});

describe("which signals merit a portal risk", () => {
  it.each([
    { level: 7, rule: "Brute force attack", ruleId: undefined, worthy: false },
    { level: 8, rule: "Brute force attack", ruleId: undefined, worthy: true },
    { level: 15, rule: "WINDOWS INSTALLER started", ruleId: undefined, worthy: false },
    { level: 12, rule: "Non service account logged off", ruleId: undefined, worthy: false },
    { level: 12, rule: "Audit policy changed", ruleId: "60118", worthy: false },
    { level: 12, rule: "Audit policy changed", ruleId: "601180", worthy: true },
    { level: 10, rule: "Wazuh agent stopped", ruleId: "1", worthy: false },
  ])("level $level, '$rule', rule $ruleId → $worthy", ({ level, rule, ruleId, worthy }) => {
    expect(isRiskWorthy({ level, rule, ruleId })).toBe(worthy);
  });
});

describe("date ranges", () => {
  const now = at("2026-03-10T09:30:00");

  it("is empty without events", () => {
    expect(defaultSignalRange([], now)).toEqual({ from: "", to: "" });
    expect(presetSignalRange([], 30, now)).toEqual({ from: "", to: "" });
  });

  it("starts six days back, or at the oldest loaded signal when that is later", () => {
    expect(defaultSignalRange([signal("2026-02-01T12:00:00", 5)], now)).toEqual({ from: "2026-03-04", to: "2026-03-10" });
    expect(defaultSignalRange([signal("2026-03-09T23:59:00", 5)], now)).toEqual({ from: "2026-03-09", to: "2026-03-10" });
    // A signal stamped in the future still ends the range today.
    expect(defaultSignalRange([signal("2026-03-12T08:00:00", 5)], now)).toEqual({ from: "2026-03-10", to: "2026-03-10" });
  });

  it("gives presets of n days and all loaded", () => {
    const events = [signal("2025-10-01T08:00:00", 5), signal("2026-03-10T08:00:00", 5)];
    expect(presetSignalRange(events, 7, now)).toEqual({ from: "2026-03-04", to: "2026-03-10" });
    expect(presetSignalRange(events, 30, now)).toEqual({ from: "2026-02-09", to: "2026-03-10" });
    expect(presetSignalRange(events, 90, now)).toEqual({ from: "2025-12-11", to: "2026-03-10" });
    expect(presetSignalRange(events, "all", now)).toEqual({ from: "2025-10-01", to: "2026-03-10" });
  });

  it("moves a 30-day preset by one day over midnight, across the change to summer time", () => {
    const events = [signal("2026-01-01T08:00:00", 5)];
    expect(presetSignalRange(events, 30, at("2026-03-29T23:59:59"))).toEqual({ from: "2026-02-28", to: "2026-03-29" });
    expect(presetSignalRange(events, 30, at("2026-03-30T00:00:01"))).toEqual({ from: "2026-03-01", to: "2026-03-30" });
    expect(shiftDate("2026-03-29", 1)).toBe("2026-03-30");
  });

  it("keeps whole local days, both ends inclusive, and nothing when to lies before from", () => {
    const early = signal("2026-03-04T00:00:00", 5);
    const late = signal("2026-03-05T23:59:59.999", 5);
    const outside = signal("2026-03-06T00:00:00", 5);
    const events = [early, late, outside];
    expect(signalListStages(events, { from: "2026-03-04", to: "2026-03-05" }, "all", "time_asc").shown).toEqual([
      early,
      late,
    ]);
    expect(signalListStages(events, { from: "2026-03-06", to: "2026-03-04" }, "all", "time_asc").inRange).toEqual([]);
    // A cleared date field filters nothing.
    expect(signalListStages(events, { from: "", to: "2026-03-04" }, "all", "time_asc").shown).toHaveLength(3);
  });
});

describe("the next local midnight", () => {
  it.each([
    ["an ordinary morning", "2026-03-10T09:30:00", "2026-03-11T00:00:00"],
    ["the last millisecond of a day", "2026-03-10T23:59:59.999", "2026-03-11T00:00:00"],
    ["midnight itself, which starts its day", "2026-03-11T00:00:00", "2026-03-12T00:00:00"],
    ["the 23-hour day of the change to summer time", "2026-03-29T00:30:00", "2026-03-30T00:00:00"],
    ["the 25-hour day of the change back", "2026-10-25T00:30:00", "2026-10-26T00:00:00"],
    ["the last day of the year", "2026-12-31T18:00:00", "2027-01-01T00:00:00"],
  ])("after %s", (_what, local, next) => {
    expect(nextLocalMidnight(at(local))).toBe(at(next));
  });
});

describe("filter and sort", () => {
  const all = { from: "", to: "" };

  it("keeps low and informational under the low filter", () => {
    const events = [0, 3, 4, 6, 7, 10, 13].map((level) => signal("2026-03-01T10:00:00", level));
    const levels = (filter: "low" | "medium" | "critical") =>
      signalListStages(events, all, filter, "time_desc").shown.map((e) => e.level);
    expect(levels("low")).toEqual([0, 3, 4, 6]);
    expect(levels("medium")).toEqual([7]);
    expect(levels("critical")).toEqual([13]);
  });

  it("sorts by risk band, then level, then time, and keeps the feed's order for equal keys", () => {
    const criticalYesterday = signal("2026-03-09T10:00:00", 13);
    const highToday = signal("2026-03-10T10:00:00", 12);
    const tenOld = signal("2026-03-08T10:00:00", 10);
    const tenNew = signal("2026-03-10T08:00:00", 10);
    const twinA = signal("2026-03-07T10:00:00", 5, { id: "twin-a" });
    const twinB = signal("2026-03-07T10:00:00", 5, { id: "twin-b" });
    const events = [tenOld, twinA, criticalYesterday, twinB, highToday, tenNew];
    const ids = (sort: "risk_desc" | "risk_asc" | "time_desc" | "time_asc") =>
      signalListStages(events, all, "all", sort).shown.map((e) => e.id);
    expect(ids("risk_desc")).toEqual([criticalYesterday.id, highToday.id, tenNew.id, tenOld.id, "twin-a", "twin-b"]);
    expect(ids("risk_asc")).toEqual(["twin-a", "twin-b", tenOld.id, tenNew.id, highToday.id, criticalYesterday.id]);
    expect(ids("time_desc")).toEqual([highToday.id, tenNew.id, criticalYesterday.id, tenOld.id, "twin-a", "twin-b"]);
    expect(ids("time_asc")).toEqual(["twin-a", "twin-b", tenOld.id, criticalYesterday.id, tenNew.id, highToday.id]);
  });
});

describe("the range hint's figures", () => {
  it.each([
    [{ retentionDays: 14, windowHours: 48, maxRows: 500 }, { days: 14, limit: 500 }],
    [{ windowHours: 36 }, { days: 2, limit: 15_000 }],
    [{ windowHours: 6 }, { days: 1, limit: 15_000 }],
    [{}, { days: 365, limit: 15_000 }],
  ])("%o → %o", (state, figures) => {
    expect(rangeHintFigures(state)).toEqual(figures);
  });
});
