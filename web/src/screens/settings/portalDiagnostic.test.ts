import { describe, expect, it } from "vitest";
import { translatorFor } from "../../i18n/translate";
import type { SyncOutcome } from "../../portal/syncReply";
import { portalDiagnosticMessage } from "./portalDiagnostic";

const en = translatorFor("en");
const fail = (fields: Partial<Extract<SyncOutcome, { ok: false }>>): SyncOutcome => ({
  ok: false,
  status: 0,
  error: "",
  technical: "",
  ...fields,
});

describe("portalDiagnosticMessage", () => {
  it.each<[string, SyncOutcome, string]>([
    ["a sync that went through", { ok: true, wazuh: null }, "Portal connection OK."],
    ["no device token", fail({ kind: "no_token", error: "no_token", technical: "no_token" }), "Not enrolled — activate this device first."],
    [
      "an HTTP failure with every part",
      fail({ kind: "http", status: 503, portalMessage: " maintenance ", error: "Service Unavailable" }),
      "Failed: 503 — maintenance — Service Unavailable",
    ],
    ["an HTTP failure with empty parts left out", fail({ kind: "http", status: 401, portalMessage: "  ", error: "" }), "Failed: 401"],
    ["a transport failure gives its technical text", fail({ kind: "timeout", error: "Request timed out.", technical: " operation timed out " }), "Failed: operation timed out"],
    ["else the error", fail({ kind: "generic", error: "device_binding_session", technical: "" }), "Failed: device_binding_session"],
    ["else unknown", fail({}), "Failed: unknown"],
  ])("%s", (_name, outcome, text) => {
    expect(portalDiagnosticMessage(outcome, en)).toBe(text);
  });

  it("cuts the detail to 400 characters, in Bulgarian too", () => {
    const text = portalDiagnosticMessage(fail({ kind: "http", status: 500, error: "x".repeat(600) }), translatorFor("bg"));
    expect(text).toBe(`Неуспех: ${`500 — ${"x".repeat(600)}`.slice(0, 400)}`);
  });
});
