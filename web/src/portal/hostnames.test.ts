import { describe, expect, it, vi } from "vitest";
import { breakStorage, seedStorage } from "../testing/storage";
import { startFakeClock } from "../testing/clock";
import { displayHostname, readEnrolledHostname, sanitizeHostname, storeEnrolledHostname } from "./hostnames";

describe("sanitizeHostname", () => {
  const cases: [string, string, string][] = [
    ["words in parentheses", "My  PC (work)", "My-PC-work"],
    ["blanks around", "  WS-01  ", "WS-01"],
    ["tabs and line breaks are white space", "a\t\nb", "a-b"],
    ["letters and digits of any script", "Сървър №7 ١٢", "Сървър-7-١٢"],
    ["dots and hyphens stay, the rest goes", "db_01.corp!local", "db01.corplocal"],
    ["punctuation only", "!!! ???", "-"],
    ["punctuation without blanks", "!?*", "Orvexia-Device"],
    ["empty", "   ", "Orvexia-Device"],
    ["markup is taken apart", "<script>alert(1)</script>", "scriptalert1script"],
  ];
  it.each(cases)("%s", (_what, name, expected) => {
    expect(sanitizeHostname(name)).toBe(expected);
  });

  it("keeps at most 253 characters, counting characters rather than code units", () => {
    expect(sanitizeHostname("x".repeat(300))).toBe("x".repeat(253));
    expect(Array.from(sanitizeHostname("𝟘".repeat(300)))).toHaveLength(253);
  });
});

describe("the enrolled and the displayed host name", () => {
  it("stores the sanitised name and reads it trimmed", () => {
    storeEnrolledHostname("Front desk PC");
    expect(window.localStorage.getItem("orvexia_enrolled_hostname")).toBe("Front-desk-PC");
    seedStorage({ orvexia_enrolled_hostname: "  ws-9 " });
    expect(readEnrolledHostname()).toBe("ws-9");
    expect(displayHostname()).toBe("ws-9");
  });

  it("makes a name once before enrolment and keeps it", () => {
    startFakeClock("2026-03-02T10:00:00Z");
    vi.spyOn(Math, "random").mockReturnValue(0.5);
    const name = displayHostname();
    expect(name).toBe(`Orvexia-WIN-${Date.now().toString(36)}-${(500000).toString(36).toUpperCase()}`);
    vi.spyOn(Math, "random").mockReturnValue(0.1);
    expect(displayHostname()).toBe(name);
    expect(window.localStorage.getItem("orvexia_demo_hostname_v1")).toBe(name);
  });

  it("falls back to a fixed name when storage fails", () => {
    breakStorage();
    expect(displayHostname()).toBe("Orvexia-WIN-DEMO");
  });
});
