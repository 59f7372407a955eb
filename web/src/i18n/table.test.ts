import { describe, expect, it } from "vitest";
import bg from "./texts.bg.json";
import en from "./texts.en.json";
import { translate } from "./translate";
import keyList from "./testdata/table-keys.txt?raw";

// The keys the page's screens are built on: every one must exist in both
// languages. Later screens may add keys, always to both tables.
const requiredKeys = keyList
  .split("\n")
  .filter((line) => line !== "");

const tables = { bg: bg as Record<string, string>, en: en as Record<string, string> };

const placeholders = (text: string) =>
  [...text.matchAll(/\{\{(\w+)\}\}|\{(\w+)\}/g)].map((m) => (m[1] !== undefined ? `{{${m[1]}}}` : `{${m[2]}}`)).sort();

describe("the translation table", () => {
  it("holds every required key", () => {
    expect(requiredKeys).toHaveLength(411);
    for (const [language, table] of Object.entries(tables)) {
      const missing = requiredKeys.filter((k) => !Object.hasOwn(table, k));
      expect(missing, language).toEqual([]);
    }
  });

  // Texts of this system's own that the specified table lacks: the restore of an
  // isolated network under way and failed, and an enrolment refusal.
  const ownKeys: [string, string[]][] = [
    ["isolation.restoring", []],
    ["isolation.restoreFailed", ["{{detail}}"]],
    ["activation.errBadToken", []],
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
  it.each(families)("has every member of the family %s, and a value outside it shows the key", (prefix, members) => {
    for (const member of members) {
      for (const language of ["bg", "en"] as const) {
        expect(translate(language, prefix + member)).not.toBe(prefix + member);
      }
    }
    expect(translate("en", `${prefix}UNKNOWN_VALUE`)).toBe(`${prefix}UNKNOWN_VALUE`);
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
});
