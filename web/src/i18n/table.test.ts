import { describe, expect, it } from "vitest";
import bg from "./texts.bg.json";
import en from "./texts.en.json";
import { translate } from "./translate";
import textTable from "./testdata/texts.tsv?raw";

const tables = { bg: bg as Record<string, string>, en: en as Record<string, string> };

// The keys the page's screens are built on, each with its Bulgarian and English
// text as the screens' descriptions give it (both empty where they give none).
const rows = textTable
  .split("\n")
  .slice(1)
  .filter((line) => line !== "")
  .map((line) => {
    const [key, bgText, enText] = line.split("\t");
    return { key, bg: bgText, en: enText };
  });

// Texts worded apart from the description on purpose: its words would tell
// the user something that is not so.
const ownWording: Record<string, { languages: ("bg" | "en")[]; why: string }> = {
  // Isolation really blocks the network here; nothing about it is simulated.
  "status.isolatedDesc": { languages: ["bg"], why: "no simulation" },
  // The page has no download or install control: the update comes from IT.
  "updateNudge.veyraBody": { languages: ["bg", "en"], why: "no in-app install" },
  // The check hashes the agent's own program file, not the system's files,
  // and a system file check repairs nothing it finds.
  "securityStatus.desc.integrity": { languages: ["bg", "en"], why: "the agent's own file" },
  "securityStatus.fix.integrity": { languages: ["bg", "en"], why: "the agent's own file" },
};

const placeholders = (text: string) =>
  [...text.matchAll(/\{\{(\w+)\}\}|\{(\w+)\}/g)].map((m) => (m[1] !== undefined ? `{{${m[1]}}}` : `{${m[2]}}`)).sort();

describe("the translation table", () => {
  it("holds every key in both languages", () => {
    expect(rows).toHaveLength(411);
    for (const [language, table] of Object.entries(tables)) {
      const missing = rows.filter(({ key }) => !Object.hasOwn(table, key)).map(({ key }) => key);
      expect(missing, language).toEqual([]);
    }
  });

  it("has each described text word for word, but where its words would be untrue", () => {
    const differing: string[] = [];
    for (const row of rows) {
      for (const language of ["bg", "en"] as const) {
        if (row[language] === "") continue;
        const own = ownWording[row.key]?.languages.includes(language) ?? false;
        if ((tables[language][row.key] === row[language]) === own) differing.push(`${language} ${row.key}`);
      }
    }
    // A kept wording that no longer differs, or any other text that does.
    expect(differing).toEqual([]);
    expect(rows.filter((r) => r.bg === "" && r.en === "").map((r) => r.key)).toEqual([
      "status.portalWazuhStaleHint",
      "status.portalTelemetryNoWazuhRow",
    ]);
  });

  it("describes the agent as it is: real isolation, its own integrity, updates from IT", () => {
    expect(tables.bg["status.isolatedDesc"]).not.toContain("симулация");
    for (const table of Object.values(tables)) {
      expect(table["securityStatus.fix.integrity"]).toMatch(/Orvexia/);
      expect(table["securityStatus.fix.integrity"]).not.toMatch(/sfc/i);
    }
    expect(tables.en["securityStatus.fix.integrity"]).toBe("Reinstall Orvexia or contact IT.");
    expect(tables.en["updateNudge.veyraBody"]).not.toMatch(/download|install/i);
    expect(tables.bg["updateNudge.veyraBody"]).not.toMatch(/изтегл|инсталира/i);
  });

  // Texts of this system's own that the described table lacks.
  const ownKeys: [string, string[]][] = [
    ["isolation.restoring", []],
    ["isolation.restoreFailed", ["{{detail}}"]],
    ["activation.errBadToken", []],
    ["usb.scanPending", []],
    ["usb.scanFailed", []],
    ["compliance.saved", []],
    ["health.status.unavailable", []],
    ["health.checksFailed", []],
    ["app.failedTitle", ["{name}"]],
    ["app.failedHint", []],
    ["app.failedDetail", ["{detail}"]],
    ["app.reload", []],
    ["app.partActivation", []],
    ["settings.langSwitchFailed", []],
    ["updateNudge.portalBodyNoLinks", ["{{current}}", "{{latest}}"]],
  ];
  it.each(ownKeys)("holds the system's own text %s in both languages", (key, params) => {
    for (const table of Object.values(tables)) {
      expect(Object.hasOwn(table, key), key).toBe(true);
      expect(placeholders(table[key])).toEqual(params);
    }
    expect(tables.en[key]).not.toBe(tables.bg[key]);
  });

  it("has the same keys in both languages, no empty text, and keys of two to four segments", () => {
    expect(Object.keys(tables.en).sort()).toEqual(Object.keys(tables.bg).sort());
    for (const [language, table] of Object.entries(tables)) {
      for (const [key, text] of Object.entries(table)) {
        expect(text.trim(), `${language} ${key}`).not.toBe("");
        expect(key).toMatch(/^[a-z][A-Za-z0-9]*(\.[A-Za-z][A-Za-z0-9_]*){1,3}$/);
      }
    }
  });

  it("uses the same placeholders, in one brace form, in both languages", () => {
    for (const key of Object.keys(tables.bg)) {
      expect(placeholders(tables.en[key]), key).toEqual(placeholders(tables.bg[key]));
      const text = tables.bg[key] + tables.en[key];
      expect(/\{\{\w+\}\}/.test(text) && /(^|[^{])\{\w+\}(?!\})/.test(text), `${key} mixes brace forms`).toBe(false);
    }
  });

  it("has no markup in any text", () => {
    for (const [language, table] of Object.entries(tables)) {
      for (const [key, text] of Object.entries(table)) expect(text, `${language} ${key}`).not.toMatch(/<[a-z/!]/i);
    }
  });

  const families: [string, string[]][] = [
    ["errors.portalSync.", ["timeout", "connection_refused", "connection_reset", "dns", "tls", "offline", "generic"]],
    ["healthLayer.", ["firewall", "antivirus", "updates", "encryption", "uac", "integrity"]],
    ["securityStatus.desc.", ["firewall", "antivirus", "updates", "encryption", "uac", "integrity"]],
    ["securityStatus.fix.", ["firewall", "antivirus", "updates", "encryption", "uac", "integrity"]],
    ["tickets.status.", ["OPEN", "IN_PROGRESS", "RESOLVED", "CLOSED"]],
    ["tickets.priority.", ["LOW", "NORMAL", "HIGH", "CRITICAL"]],
  ];
  it.each(families)("has every member of the family %s, and the lookup of a value outside it gives the key", (prefix, members) => {
    for (const member of members) {
      for (const language of ["bg", "en"] as const) {
        expect(translate(language, prefix + member)).not.toBe(prefix + member);
      }
    }
    expect(translate("en", `${prefix}UNKNOWN_VALUE`)).toBe(`${prefix}UNKNOWN_VALUE`);
  });
});

// Every key the page's code names as it stands (not built from a value) must
// be in both languages: a key that is missing would be shown to the user. The
// portal modules hold no keys, but reply paths of the same shape.
const sources = import.meta.glob(["../**/*.{ts,tsx}", "!../**/*.test.{ts,tsx}", "!../testing/**", "!../portal/**"], {
  query: "?raw",
  import: "default",
  eager: true,
}) as Record<string, string>;

describe("the keys the page's code names", () => {
  const areas = new Set(Object.keys(tables.bg).map((key) => key.split(".")[0]));
  const literals = Object.entries(sources).flatMap(([file, text]) =>
    [...text.matchAll(/["'`]([a-z][A-Za-z0-9]*(?:\.[A-Za-z][A-Za-z0-9_]*){1,3})["'`]/g)]
      .map((m) => m[1])
      .filter((key) => areas.has(key.split(".")[0]))
      .map((key) => ({ file, key })),
  );

  it("are found in the sources", () => {
    expect(literals.length).toBeGreaterThan(300);
  });

  it("all exist in both languages", () => {
    const missing = literals
      .filter(({ key }) => !Object.hasOwn(tables.bg, key) || !Object.hasOwn(tables.en, key))
      .map(({ file, key }) => `${file}: ${key}`);
    expect(missing).toEqual([]);
  });
});
