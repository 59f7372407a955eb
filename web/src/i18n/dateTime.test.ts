import { describe, expect, it } from "vitest";
import { formatDateTime } from "./dateTime";

// One format per language, in local time (the tests run in Europe/Sofia:
// UTC+2 in winter, UTC+3 in summer).
describe("formatDateTime", () => {
  it.each([
    ["en", "2026-12-16T19:19:00Z", "16 Dec 2026, 21:19"],
    ["bg", "2026-12-16T19:19:00Z", "16.12.2026 г., 21:19"],
    ["en", "2026-07-01T06:05:00.000Z", "1 Jul 2026, 09:05"],
    ["bg", Date.UTC(2026, 6, 1, 6, 5), "1.07.2026 г., 09:05"],
  ] as const)("%s %s reads %j", (language, value, text) => {
    expect(formatDateTime(value, language)).toBe(text);
  });

  it("shows a text that is no time as it came, and a missing time as a dash", () => {
    expect(formatDateTime("yesterday", "en")).toBe("yesterday");
    expect(formatDateTime("", "bg")).toBe("—");
    expect(formatDateTime("  ", "bg")).toBe("—");
    expect(formatDateTime(Number.NaN, "en")).toBe("—");
  });
});

// Every date on the page goes through the one formatter: no component picks a
// locale or a format of its own.
const sources = import.meta.glob(["../**/*.{ts,tsx}", "!../**/*.test.{ts,tsx}", "!../testing/**", "!./dateTime.ts"], {
  query: "?raw",
  import: "default",
  eager: true,
}) as Record<string, string>;

describe("the page's sources", () => {
  it("format dates only through formatDateTime", () => {
    const ownFormat = /toLocale(Date|Time)?String\(|Intl\.DateTimeFormat\(/;
    const offenders = Object.entries(sources)
      .filter(([, text]) => ownFormat.test(text))
      .map(([file]) => file);
    expect(Object.keys(sources).length).toBeGreaterThan(10);
    expect(offenders).toEqual([]);
  });
});
