// Replies a broken or hostile portal could send: each reader maps them to its
// failure or fall-back value and none throws.
import { beforeEach, describe, expect, it } from "vitest";
import { portalReply } from "../testing/fakeNative";
import { installFake } from "../testing/render";
import { seedStorage } from "../testing/storage";
import { checkPortalRelease, readAppRelease } from "./appRelease";
import { readWazuhAgentConfig } from "./enrollment";
import { enrollDevice, readEnrollBody } from "./enrollRequest";
import { pollLiveSignals } from "./liveSignals";
import { parseJson } from "./replyFields";
import { forgetSilentSyncReuse, runPortalSync } from "./runPortalSync";
import { pollDeviceStats, pollNis2Summary, pollSecuritySummary } from "./summaryPolls";
import { parseSyncReply } from "./syncReply";

const script = '<script>alert(1)</script><img src=x onerror="alert(2)">';
const huge = "x".repeat(1_000_000);
// The fake door copies each of these bodies through JSON, as the real bridge does.
const k_slow_ms = 30_000;
const many = (item: unknown) => Array.from({ length: 10_000 }, () => item);

// Every field the page reads, with a value of the wrong kind.
const everyField = (value: unknown) =>
  Object.fromEntries(
    [
      "ok", "error", "message", "token", "accessToken", "wazuh", "wazuhManager", "wazuhAuthdPort", "agentSecret",
      "deviceStatus", "monitoredDomain", "device", "agent", "vulnerabilities", "vulnerabilityItems", "compliance",
      "complianceFindings", "overallScore", "measureCount", "measures", "items", "controls", "alerts",
      "retentionDays", "windowHours", "maxRows", "latestVersion", "windowsUrl", "portalHomeUrl",
    ].map((k) => [k, value]),
  );

const bodies: [string, string][] = [
  ["HTML", `<!doctype html><html><body>${script}</body></html>`],
  ["a list", "[1,2,3]"],
  ["null", "null"],
  ["a number", "42"],
  ["a JSON text of markup", JSON.stringify(script)],
  ["lists everywhere", JSON.stringify(everyField([{ id: script }]))],
  ["nulls everywhere", JSON.stringify(everyField(null))],
  ["numbers as text everywhere", JSON.stringify(everyField("12"))],
  ["markup everywhere", JSON.stringify(everyField(script))],
  ["objects of markup everywhere", JSON.stringify(everyField({ id: script, host: script, status: script, title: script }))],
  ["10,000-item lists", JSON.stringify({ ok: true, alerts: many({ id: script }), measures: many({}), vulnerabilities: many({}) })],
  [
    "1 MB texts",
    JSON.stringify({
      ok: true,
      error: huge,
      token: huge,
      latestVersion: "2.0.0",
      windowsUrl: `https://${huge}`,
      alerts: [{ ruleDescription: huge }],
    }),
  ],
  ["deep nesting", "[".repeat(5_000) + "]".repeat(5_000)],
];

// What the page may hold of any reply: plain data, no functions or classes.
function plainData(value: unknown): boolean {
  if (value === null || ["string", "number", "boolean", "undefined"].includes(typeof value)) return true;
  if (Array.isArray(value)) return value.every(plainData);
  if (typeof value === "object" && Object.getPrototypeOf(value) === Object.prototype) {
    return Object.values(value as object).every(plainData);
  }
  return false;
}

beforeEach(() => {
  forgetSilentSyncReuse();
});

describe("hostile portal replies", () => {
  it.each(bodies)("the pure readers take %s", (_what, body) => {
    for (const status of [200, 404, 500]) expect(plainData(parseSyncReply(status, body))).toBe(true);
    expect(plainData(readEnrollBody(body))).toBe(true);
    expect(plainData(readWazuhAgentConfig(body))).toBe(true);
    const release = readAppRelease(parseJson(body));
    expect(release === undefined || /^[^<]*$/.test(release.windowsUrl ?? "")).toBe(true);
  });

  it.each(bodies)("the sync and the polls take %s", async (_what, body) => {
    seedStorage({ activation_token: "dev-1" });
    installFake({ portal: () => portalReply(200, body) });
    const sync = await runPortalSync({ silent: false });
    expect(plainData(sync)).toBe(true);
    if (sync.ok) expect(sync.wazuh === null || typeof sync.wazuh.id === "string").toBe(true);
    else expect(sync.technical.length).toBeLessThanOrEqual(800);
    const summary = await pollSecuritySummary();
    const nis2 = await pollNis2Summary();
    const results = [await pollDeviceStats(), summary, nis2, await pollLiveSignals()];
    for (const result of results) {
      expect(plainData(result)).toBe(true);
      expect(["ok", "error", "unavailable"]).toContain(result.status);
      if ("message" in result) expect(result.message.length).toBeLessThanOrEqual(220);
    }
    if (summary.status === "ok") expect(summary.vulnerabilities.items?.length ?? 0).toBeLessThanOrEqual(500);
    if (nis2.status === "ok") expect(nis2.measures?.length ?? 0).toBeLessThanOrEqual(500);
  }, k_slow_ms);

  it.each(bodies)("enrolment and the release check take %s", async (_what, body) => {
    installFake({ portal: () => portalReply(200, body) });
    const result = await enrollDevice("ABC2345", "ws", null, null);
    expect(plainData(result)).toBe(true);
    const release = await checkPortalRelease("1.0.0", async () => new Response(body, { status: 200 }));
    expect(plainData(release)).toBe(true);
    if (release.ok) {
      for (const link of [release.release.windowsUrl, release.release.portalHomeUrl]) {
        if (link !== undefined) expect(link).toMatch(/^https:\/\//);
      }
    }
  }, k_slow_ms);
});
