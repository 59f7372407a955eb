import { afterEach, describe, expect, it, vi } from "vitest";
import type { Language } from "../i18n/translate";

// The start's table as the start page's script gets it, each table's fetch
// failing the given number of times first (Infinity: it never comes).
async function startWith(stored: Language | null, failures: Partial<Record<Language, number>>) {
  vi.resetModules();
  if (stored !== null) window.localStorage.setItem("orvexia_lang", stored);
  const fetched: Language[] = [];
  for (const language of ["bg", "en"] as const) {
    let left = failures[language] ?? 0;
    vi.doMock(`../i18n/texts.${language}.json`, async (importOriginal) => {
      fetched.push(language);
      if (left-- > 0) throw new TypeError("Failed to fetch dynamically imported module");
      return importOriginal();
    });
  }
  const { startLanguageReady } = await import("./languageTable");
  const table = await import("../i18n/translate");
  const outcome = await startLanguageReady.then(
    () => "drawn",
    () => "not drawn",
  );
  return { outcome, fetched, loaded: (["bg", "en"] as const).filter((l) => table.isLanguageLoaded(l)) };
}

describe("the table a start draws with", () => {
  afterEach(() => {
    vi.doUnmock("../i18n/texts.bg.json");
    vi.doUnmock("../i18n/texts.en.json");
    vi.resetModules();
  });

  const cases: [string, Language | null, Partial<Record<Language, number>>, string, Language[], Language[]][] = [
    ["Bulgarian, nothing stored", null, {}, "drawn", ["bg"], ["bg"]],
    ["Bulgarian at its second fetch", null, { bg: 1 }, "drawn", ["bg", "bg"], ["bg"]],
    ["English, stored", "en", {}, "drawn", ["en"], ["en"]],
    ["Bulgarian in place of a stored English that cannot be had", "en", { en: Infinity }, "drawn", ["en", "bg"], ["bg"]],
    // No page with raw keys: the start stops at the splash, which says so.
    ["none when Bulgarian cannot be had", "bg", { bg: Infinity }, "not drawn", ["bg", "bg"], []],
    ["none when neither can be had", "en", { en: Infinity, bg: Infinity }, "not drawn", ["en", "bg"], []],
  ];
  it.each(cases)("%s", async (_what, stored, failures, outcome, fetched, loaded) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const start = await startWith(stored, failures);
    expect(start).toEqual({ outcome, fetched, loaded });
  });
});
