import { describe, expect, it } from "vitest";
import {
  complianceScore,
  eventLevelBand,
  measureScoreText,
  normalizeSeverity,
  scoreBand,
  severityBreakdown,
} from "./severity";

describe("normalizeSeverity", () => {
  it.each([
    ["Critical", "critical"],
    ["  CRIT ", "critical"],
    ["critico", "critical"],
    ["HIGH", "high"],
    ["highest", "high"],
    ["alta", "high"],
    ["Media", "medium"],
    ["moderate", "moderate"],
    ["med", "medium"],
    ["Low", "low"],
    ["baja", "low"],
    ["bajo", "bajo"],
    ["Informational", "informational"],
    ["", ""],
  ])("%o reads %o", (text, expected) => {
    expect(normalizeSeverity(text)).toBe(expected);
  });
});

describe("the severity breakdown", () => {
  const view = (by: Record<string, unknown>) => {
    const b = severityBreakdown(by);
    return {
      tiles: Object.fromEntries(b.tiles.map((tile) => [tile.severity, [tile.count, tile.bar]])),
      others: b.others,
      total: b.total,
    };
  };

  it("reads the capitalised key, counts other names in rows and scales the bars to the largest count", () => {
    expect(view({ Critical: 2, high: 1, informational: 4 })).toEqual({
      tiles: { critical: [2, 50], high: [1, 25], medium: [0, 0], low: [0, 0] },
      others: [{ label: "Informational", count: 4 }],
      total: 7,
    });
  });

  it("counts other spellings of a known severity in the total only", () => {
    expect(view({ CRITICAL: 3, alta: 2 })).toEqual({
      tiles: { critical: [0, 0], high: [0, 0], medium: [0, 0], low: [0, 0] },
      others: [],
      total: 5,
    });
  });

  it("prefers the lower-case key, and falls back past one that is not a number", () => {
    expect(view({ critical: 1, Critical: 5, high: null, High: 3 }).tiles).toMatchObject({ critical: [1, 33], high: [3, 100] });
  });

  it("leaves rows of zero out, counts text as nothing and keeps bars at 0 when nothing is found", () => {
    expect(view({ unknown: 0, info: "4", low: 0 })).toEqual({
      tiles: { critical: [0, 0], high: [0, 0], medium: [0, 0], low: [0, 0] },
      others: [],
      total: 0,
    });
    expect(severityBreakdown(undefined).total).toBe(0);
  });

  it("reads own keys only", () => {
    const by = JSON.parse('{"__proto__": {"critical": 9}, "constructor": 2}') as Record<string, unknown>;
    expect(view(by).tiles.critical).toEqual([0, 0]);
  });
});

describe("the compliance score", () => {
  it.each([
    [8, 10, 80, "emerald"],
    [5, 10, 50, "amber"],
    [79.4, 100, 79, "amber"],
    [4, 10, 40, "red"],
    [2, 3, 67, "amber"],
    [3, 0, 0, "red"],
  ])("pass %o of %o: %o%, %o", (pass, total, score, band) => {
    expect(complianceScore(pass, total)).toBe(score);
    expect(scoreBand(complianceScore(pass, total))).toBe(band);
  });
});

describe("event levels and measure scores", () => {
  it.each([
    [15, "red"],
    [10, "red"],
    [9, "amber"],
    [7, "amber"],
    [6, "muted"],
    [0, "muted"],
  ])("level %o is %o", (level, band) => {
    expect(eventLevelBand(level)).toBe(band);
  });

  it.each([
    [66.6, "67%"],
    [0, "0%"],
    [null, "—"],
    [Number.NaN, "—"],
    ["80", "—"],
  ])("score %o shows %o", (score, text) => {
    expect(measureScoreText(score)).toBe(text);
  });
});
