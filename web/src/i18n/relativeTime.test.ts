import { describe, expect, it } from "vitest";
import { relativeTimePhrase } from "./relativeTime";

describe("relativeTimePhrase", () => {
  const now = Date.UTC(2026, 2, 2, 10, 0, 0);
  const minute = 60_000;
  const hour = 60 * minute;
  const day = 24 * hour;
  const cases: [number, string, string][] = [
    [-5_000, "току-що", "just now"],
    [0, "току-що", "just now"],
    [14_999, "току-що", "just now"],
    [15_000, "преди по-малко от минута", "less than a minute ago"],
    [59_999, "преди по-малко от минута", "less than a minute ago"],
    [60_000, "преди 1 минута", "1 minute ago"],
    [2 * minute, "преди 2 минути", "2 minutes ago"],
    [hour - 1, "преди 59 минути", "59 minutes ago"],
    [3_600_000, "преди 1 час", "1 hour ago"],
    [5 * hour + 59 * minute, "преди 5 часа", "5 hours ago"],
    [day - 1, "преди 23 часа", "23 hours ago"],
    [90_000_000, "преди 1 ден", "1 day ago"],
    [3 * day, "преди 3 дни", "3 days ago"],
  ];
  it.each(cases)("%d ms ago", (ago, bulgarian, english) => {
    expect(relativeTimePhrase(now - ago, "bg", now)).toBe(bulgarian);
    expect(relativeTimePhrase(now - ago, "en", now)).toBe(english);
  });

  it("gives every language but Bulgarian the English phrase", () => {
    expect(relativeTimePhrase(now - 2 * minute, "de", now)).toBe("2 minutes ago");
  });
});
