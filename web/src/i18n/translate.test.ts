import { describe, expect, it, vi } from "vitest";
import { translate, type Language, type TranslationParams } from "./translate";
import bg from "./texts.bg.json";

describe("translate", () => {
  const cases: [string, Language, string, TranslationParams | undefined, string][] = [
    ["current language", "en", "nav.dashboard", undefined, "Dashboard"],
    ["Bulgarian by default", "bg", "nav.dashboard", undefined, "Табло"],
    ["a key no table has is its own text", "en", "nav.noSuchPage", undefined, "nav.noSuchPage"],
    ["an inherited property is no key", "en", "constructor", undefined, "constructor"],
    ["single braces", "en", "status.wazuhStateLine", { st: "active" }, "Telemetry (core): active"],
    ["double braces", "en", "updateNudge.portalBody", { latest: "1.2.0", current: "1.0.0" },
      "The portal lists 1.2.0; this device is on 1.0.0. Use the links below or open the portal."],
    ["numbers in plain decimal", "bg", "compliance.measureN", { n: 7 }, "Мярка 7"],
    ["a parameter the text lacks is unused", "en", "status.neverConnectedHint", { name: "x", id: "y" },
      "The protection service has not connected yet. If this persists, contact your administrator."],
    ["$ patterns are written as they stand", "en", "status.wazuhStateLine", { st: "$& $' $` $$" },
      "Telemetry (core): $& $' $` $$"],
  ];
  it.each(cases)("%s", (_what, language, key, params, expected) => {
    expect(translate(language, key, params)).toBe(expected);
  });

  it("falls back to Bulgarian for a key English lacks", () => {
    // A key only the Bulgarian table has: the table is data, so add one for the test.
    (bg as Record<string, string>)["test.onlyBulgarian"] = "само на български";
    try {
      expect(translate("en", "test.onlyBulgarian")).toBe("само на български");
    } finally {
      delete (bg as Record<string, string>)["test.onlyBulgarian"];
    }
  });

  it("fills both brace forms of one parameter, double first", () => {
    (bg as Record<string, string>)["test.both"] = "{{n}} и {n}, {{n}}";
    try {
      expect(translate("en", "test.both", { n: 3 })).toBe("3 и 3, 3");
    } finally {
      delete (bg as Record<string, string>)["test.both"];
    }
  });
});

describe("the tables", () => {
  it("are each fetched apart, the one asked for only; Bulgarian stands in once it is there", async () => {
    vi.resetModules();
    const fresh = await import("./translate");
    expect([fresh.isLanguageLoaded("bg"), fresh.isLanguageLoaded("en")]).toEqual([false, false]);
    expect(fresh.translate("en", "nav.dashboard")).toBe("nav.dashboard");
    await fresh.loadLanguage("en");
    expect([fresh.isLanguageLoaded("bg"), fresh.isLanguageLoaded("en")]).toEqual([false, true]);
    expect(fresh.translate("en", "nav.dashboard")).toBe("Dashboard");
    expect(fresh.translate("bg", "nav.dashboard")).toBe("nav.dashboard");
    await fresh.loadLanguage("bg");
    expect(fresh.translate("bg", "nav.dashboard")).toBe("Табло");
  });
});
