import { describe, expect, it } from "vitest";
import { portalReply, transportError } from "../testing/fakeNative";
import { installFake } from "../testing/render";
import { seedStorage } from "../testing/storage";
import { startFakeClock } from "../testing/clock";
import { pollLiveSignals, readLiveSignals, readSignalEvent } from "./liveSignals";

const now = Date.parse("2026-03-02T10:00:00Z");
const nowText = "2026-03-02T10:00:00.000Z";

describe("reading one alert", () => {
  const cases: [string, Record<string, unknown>, object][] = [
    [
      "every field",
      {
        id: " a-1 ",
        timestamp: " 2026-03-01T09:30:00.000+0000 ",
        level: 12,
        ruleDescription: " Multiple logon failures ",
        ruleId: " 60122 ",
        ruleGroups: "windows, authentication_failed",
        mitreSummary: "T1110 Brute Force",
      },
      {
        id: "a-1",
        ts: Date.parse("2026-03-01T09:30:00.000+0000"),
        timestamp: "2026-03-01T09:30:00.000+0000",
        level: 12,
        rule: "Multiple logon failures",
        ruleId: "60122",
        ruleGroups: "windows, authentication_failed",
        mitreLine: "T1110 Brute Force",
      },
    ],
    [
      "no id, no description, a fractional level",
      { timestamp: "2024-05-01T10:00:00Z", level: 7.9 },
      { id: "2024-05-01T10:00:00Z-7-Security event", ts: Date.parse("2024-05-01T10:00:00Z"), timestamp: "2024-05-01T10:00:00Z", level: 7, rule: "Security event" },
    ],
    [
      "no timestamp: the time of reading",
      { ruleDescription: "A rule text longer than sixteen", level: "9", ruleId: 60122 },
      { id: "evt-0-A rule text long", ts: now, timestamp: nowText, level: 0, rule: "A rule text longer than sixteen" },
    ],
    [
      "an unparsable timestamp keeps its text",
      { id: "x", timestamp: "yesterday", level: Number.NaN },
      { id: "x", ts: now, timestamp: "yesterday", level: 0, rule: "Security event" },
    ],
  ];
  it.each(cases)("%s", (_what, alert, event) => {
    expect(readSignalEvent(alert, now)).toEqual(event);
  });

  it("keeps markup as plain text", () => {
    const event = readSignalEvent({ ruleDescription: "<img src=x onerror=alert(1)>" }, now);
    expect(event.rule).toBe("<img src=x onerror=alert(1)>");
  });
});

describe("reading the feed", () => {
  const cases: [string, Record<string, unknown>, object][] = [
    ["ok false without an error", { ok: false }, { status: "error", message: "Server returned an error." }],
    ["an error without alerts", { error: "  no agent  " }, { status: "error", message: "  no agent  " }],
    ["an error beside an empty list", { error: "partial", alerts: [] }, { status: "ok", checkedAt: now, events: [] }],
    ["no alerts at all", {}, { status: "ok", checkedAt: now, events: [] }],
    ["alerts that are no list", { alerts: { id: 1 } }, { status: "ok", checkedAt: now, events: [] }],
    [
      "the window the portal keeps",
      { alerts: [], retentionDays: 30.6, windowHours: "24", maxRows: 15000 },
      { status: "ok", checkedAt: now, events: [], retentionDays: 30, maxRows: 15000 },
    ],
  ];
  it.each(cases)("%s", (_what, reply, state) => {
    expect(readLiveSignals(reply, now)).toEqual(state);
  });

  it("keeps the portal's order and every alert of a long list", () => {
    const alerts = Array.from({ length: 15_000 }, (_, i) => ({ id: `a${i}`, level: i % 16 }));
    const state = readLiveSignals({ alerts }, now);
    expect(state.status === "ok" && state.events.map((e) => e.id).slice(0, 3)).toEqual(["a0", "a1", "a2"]);
    expect(state.status === "ok" && state.events).toHaveLength(15_000);
  });
});

describe("one fetch of the feed", () => {
  it("asks for the full limit under the device id", async () => {
    startFakeClock("2026-03-02T10:00:00Z");
    seedStorage({ activation_token: "dev-1" });
    const fake = installFake({ portal: () => portalReply(200, { alerts: [{ id: "a" }] }) });
    await expect(pollLiveSignals()).resolves.toMatchObject({ status: "ok", events: [{ id: "a" }] });
    expect(fake.callsOf("portal_http_get")).toEqual([
      { url: "https://www.orvexia-portal.example/api/agent/dev-1/logs?limit=15000", deviceId: "dev-1", jsonBody: true },
    ]);
  });

  it("takes the body parsed with the answer instead of a text to parse again", async () => {
    seedStorage({ activation_token: "dev-1" });
    const fake = installFake();
    fake.override("portal_http_get", (a) =>
      a.jsonBody === true ? { status: 200, json: { alerts: [{ id: "a" }, { id: "b" }] } } : portalReply(200, "{}"),
    );
    await expect(pollLiveSignals()).resolves.toMatchObject({ status: "ok", events: [{ id: "a" }, { id: "b" }] });
  });

  const failures: [string, (url: string) => ReturnType<typeof portalReply> | Promise<never>, string][] = [
    ["503 with the portal's words", () => portalReply(503, { error: "  under maintenance  " }), "under maintenance"],
    ["503 with a body that is no JSON", () => portalReply(503, "<h1>down</h1>"), "HTTP 503"],
    ["a rejected command", (url) => Promise.reject(transportError("reset", url)), "Failed to load live security logs."],
    ["a 2xx body that is no JSON", () => portalReply(200, "<html>"), "Failed to load live security logs."],
    ["a 2xx body that is a list", () => portalReply(200, [{ id: "a" }]), "Failed to load live security logs."],
  ];
  it.each(failures)("%s", async (_what, answer, message) => {
    seedStorage({ activation_token: "dev-1" });
    installFake({ portal: (r) => answer(r.url) });
    await expect(pollLiveSignals()).resolves.toEqual({ status: "error", message });
  });

  it("sends nothing without a device id", async () => {
    const fake = installFake({ state: { hardwareId: "" } });
    await expect(pollLiveSignals()).resolves.toEqual({ status: "error", message: "Cannot read hardware ID for live logs." });
    expect(fake.portalRequests).toEqual([]);
  });
});
