import { describe, expect, it } from "vitest";
import { portalReply, transportError, type PortalHandler } from "../testing/fakeNative";
import { installFake } from "../testing/render";
import { seedStorage } from "../testing/storage";
import { startFakeClock } from "../testing/clock";
import {
  pollDeviceStats,
  pollNis2Summary,
  pollSecuritySummary,
  readNis2Summary,
  readSecuritySummary,
  scaPolicyStatus,
} from "./summaryPolls";

const api = "https://www.orvexia-portal.example/api";
const now = Date.parse("2026-03-02T10:00:00Z");

describe("the security summary reply", () => {
  const read = (reply: Record<string, unknown>) => readSecuritySummary(reply, now);

  it("reads counts, the hint and both lists", () => {
    expect(
      read({
        agent: { id: " 001 " },
        vulnerabilities: {
          bySeverity: { critical: 2, high: 5 },
          hint: "  patch Tuesday ",
          items: [
            { cve: "CVE-2024-1", name: "OpenSSL", level: "high" },
            "not an entry",
            { description: "No id", cveId: " CVE-2024-2 " },
            { findingId: 7, title: 7, summary: " numbers are not texts ", severity: 9 },
          ],
        },
        compliance: { totals: { pass: 40, fail: "3", total: 44 }, checks: [{ ruleId: "r1", check: "Password length", outcome: "failed" }] },
      }),
    ).toEqual({
      status: "ok",
      checkedAt: now,
      wazuhAgentLinked: true,
      vulnerabilities: {
        bySeverity: { critical: 2, high: 5 },
        hint: "patch Tuesday",
        items: [
          { id: "CVE-2024-1", title: "OpenSSL", severity: "high", cve: "CVE-2024-1" },
          { id: "row-1", title: "No id", severity: "—", cve: "CVE-2024-2" },
          { id: "row-2", title: "numbers are not texts", severity: "—", cve: null },
        ],
      },
      compliance: {
        totals: { pass: 40, fail: 0, invalid: 0, total: 44 },
        items: [{ id: "r1", title: "Password length", status: "failed" }],
      },
    });
  });

  const failures: [string, Record<string, unknown>, string][] = [
    ["ok false", { ok: false, vulnerabilities: {} }, "Server returned an error."],
    ["ok false with its error, untrimmed", { ok: false, error: " quota " }, " quota "],
    ["an error without vulnerabilities", { error: "agent not linked" }, "agent not linked"],
    ["an error that is no text", { error: { code: 5 }, vulnerabilities: null }, "Server returned an error."],
    ["a long error is cut", { ok: false, error: "e".repeat(1000) }, "e".repeat(220)],
  ];
  it.each(failures)("fails on %s", (_what, reply, message) => {
    expect(read(reply)).toEqual({ status: "error", message });
  });

  it("an error text beside an empty vulnerabilities object is still a summary", () => {
    expect(read({ error: "partial", vulnerabilities: {} })).toEqual({
      status: "ok",
      checkedAt: now,
      wazuhAgentLinked: false,
      vulnerabilities: { bySeverity: {} },
      compliance: { totals: { pass: 0, fail: 0, invalid: 0, total: 0 } },
    });
  });

  it("takes a vulnerabilities list as the items, with no severity counts", () => {
    const summary = read({ vulnerabilities: [{ id: "v1", title: "t" }], agent: { id: "  " } });
    expect(summary).toMatchObject({
      wazuhAgentLinked: false,
      vulnerabilities: { bySeverity: {}, items: [{ id: "v1", title: "t", severity: "—", cve: null }] },
    });
  });

  it("prefers the first non-empty candidate list", () => {
    const summary = read({
      vulnerabilities: { items: [], list: [{ id: "from-list" }] },
      vulnerabilityItems: [{ id: "later" }],
      compliance: { items: [], list: [{ id: "c-list" }] },
      complianceFindings: [{ id: "later" }],
    });
    expect(summary).toMatchObject({
      vulnerabilities: { items: [{ id: "from-list" }] },
      compliance: { items: [{ id: "c-list", title: "c-list", status: "—" }] },
    });
  });

  it("reads the SCA policies first, and the check lists when they give nothing", () => {
    const policies = read({
      compliance: {
        scaPolicies: [
          { name: "CIS Windows 11", policyId: "cis_win11", pass: 12, fail: 0, invalid: 1, score: 87.25 },
          { policyId: "p2" },
          {},
        ],
        items: [{ id: "unused" }],
      },
    });
    expect(policies).toMatchObject({
      compliance: {
        items: [
          { id: "cis_win11", title: "CIS Windows 11", status: "12 OK · 1 inv. · 87.3%" },
          { id: "p2", title: "p2", status: "—" },
          { id: "policy-2", title: "policy-2", status: "—" },
        ],
      },
    });
    const onlyJunk = read({ compliance: { scaPolicies: ["x", 3], items: [{ checkId: "c1", name: "Firewall", result: "passed" }] } });
    expect(onlyJunk).toMatchObject({ compliance: { items: [{ id: "c1", title: "Firewall", status: "passed" }] } });
  });

  const statuses: [string, Record<string, unknown>, string][] = [
    ["counts and score", { pass: 12, fail: 0, invalid: 1, score: 87.25 }, "12 OK · 1 inv. · 87.3%"],
    ["all zero, no score", { pass: 0, fail: 0, invalid: 0 }, "—"],
    ["a failing count", { pass: 3, fail: 2 }, "3 OK · 2 fail"],
    ["a score as text", { score: " 90 " }, "90%"],
    ["counts as text count as 0", { pass: "12", score: Number.NaN }, "—"],
  ];
  it.each(statuses)("SCA policy status: %s", (_what, policy, status) => {
    expect(scaPolicyStatus(policy)).toBe(status);
  });

  it("keeps the first 500 entries of a long list", () => {
    const items = Array.from({ length: 10_000 }, (_, i) => ({ id: `v${i}` }));
    const summary = read({ vulnerabilities: { items } });
    expect(summary.status === "ok" && summary.vulnerabilities.items).toHaveLength(500);
  });
});

describe("the NIS2 summary reply", () => {
  const read = (reply: Record<string, unknown>) => readNis2Summary(reply, now);

  it("reads the measures, their ids, titles, scores and statuses", () => {
    expect(
      read({
        overallScore: 71.5,
        measures: [
          { measureNumber: 4.7 },
          { id: "m1", name: "Risk analysis", complianceScore: 66.6 },
          { code: " c9 ", measure: "Supply chain", score: 10, state: "in progress" },
          { title: "No number" },
        ],
      }),
    ).toEqual({
      status: "ok",
      checkedAt: now,
      overallScore: 71.5,
      measureCount: 4,
      measures: [
        { id: "4", title: "Measure 4", score: null, status: "—" },
        { id: "m1", title: "Risk analysis", score: 66.6, status: "67%" },
        { id: "c9", title: "Supply chain", score: 10, status: "in progress" },
        { id: "m-3", title: "No number", score: null, status: "—" },
      ],
    });
  });

  const counts: [string, Record<string, unknown>, number][] = [
    ["the stated count when larger", { measures: [{ id: 1 }, {}, {}, 4, 5], measureCount: 10 }, 10],
    ["the list length when the count is text", { measures: [{ id: "a" }, {}, {}, 4, 5], measureCount: "10" }, 5],
    ["a negative count counts 0", { items: [{ id: "a" }], measureCount: -3 }, 1],
    ["a fractional count is truncated", { controls: [], measureCount: 7.9 }, 7],
    ["nothing at all", {}, 0],
  ];
  it.each(counts)("measure count: %s", (_what, reply, count) => {
    expect(read(reply)).toMatchObject({ measureCount: count, overallScore: 0 });
  });
});

describe("the three polls", () => {
  const enrolled = (portal: PortalHandler) => {
    seedStorage({ activation_token: " dev/1 " });
    return installFake({ portal });
  };

  it("read the device statistics under the token, with values in their text form", async () => {
    startFakeClock("2026-03-02T10:00:00Z");
    const fake = enrolled(() =>
      portalReply(200, {
        device: { id: 42, hostname: "ws-1", displayName: null },
        wazuh: { id: "001", name: "ws-1", status: "active", version: 4.14, osName: ["Windows"] },
      }),
    );
    await expect(pollDeviceStats()).resolves.toEqual({
      status: "ok",
      checkedAt: now,
      hardwareId: "dev/1",
      device: { id: "42", hostname: "ws-1", displayName: null },
      wazuh: { id: "001", name: "ws-1", status: "active", lastKeepAlive: null, ip: null, version: "4.14", osName: '["Windows"]' },
    });
    expect(fake.callsOf("portal_http_get")).toEqual([{ url: `${api}/agent/dev%2F1/stats`, deviceId: "dev/1", jsonBody: true }]);
  });

  it("read under the hardware id before any enrolment", async () => {
    const fake = installFake({ portal: () => portalReply(200, { ok: true }), state: { hardwareId: " hw-1 " } });
    await pollSecuritySummary();
    expect(fake.callsOf("portal_http_get")).toEqual([{ url: `${api}/agent/hw-1/summary`, deviceId: "hw-1", jsonBody: true }]);
  });

  type Poll = () => Promise<unknown>;
  const polls: [string, Poll, string, string, string][] = [
    ["statistics", pollDeviceStats, "error", "Cannot read device hardware ID.", "Failed to connect to the security telemetry server."],
    ["summary", pollSecuritySummary, "error", "Cannot read hardware ID for security summary.", "Failed to load vulnerability/compliance summary."],
    ["NIS2", pollNis2Summary, "unavailable", "Cannot read hardware ID for NIS2.", "Failed to load NIS2 summary from portal."],
  ];

  it.each(polls)("%s: no device id, no reply, a reply that is no JSON object", async (_what, poll, status, noId, unreachable) => {
    const fake = installFake({ state: { hardwareId: "" } });
    await expect(poll()).resolves.toEqual({ status, message: noId });
    expect(fake.portalRequests).toEqual([]);
    seedStorage({ activation_token: "dev-1" });
    fake.setPortal((r) => Promise.reject(transportError("timeout", r.url)));
    await expect(poll()).resolves.toEqual({ status, message: unreachable });
    for (const body of ["<html>", "", "[]", "null", '"text"', "12"]) {
      fake.setPortal(() => portalReply(200, body));
      await expect(poll()).resolves.toEqual({ status, message: unreachable });
    }
  });

  // The body is read before the status is judged: a reply that is not JSON
  // (a proxy's error page, an empty body) is no answer of the portal's, as
  // when none came; a JSON reply outside 2xx is the portal's refusal.
  const long = `  ${"busy ".repeat(100)} `;
  type Seen = { status: string; message: string; code?: number };
  const replies: [string, number, unknown, (poll: string, status: string, unreachable: string) => Seen][] = [
    ["a proxy's HTML error page", 502, "<html><body><h1>502 Bad Gateway</h1></body></html>", (_p, status, unreachable) => ({ status, message: unreachable })],
    ["an HTML page of the portal's own", 503, "<html>busy</html>", (_p, status, unreachable) => ({ status, message: unreachable })],
    ["an empty body", 500, "", (_p, status, unreachable) => ({ status, message: unreachable })],
    ["an HTML 404", 404, "<!doctype html><title>Not Found</title>", (_p, status, unreachable) => ({ status, message: unreachable })],
    ["the portal's error text", 503, { error: long }, (p, status) => ({ status, message: "busy ".repeat(44).slice(0, 220), ...(p === "NIS2" ? { code: 503 } : {}) })],
    ["JSON without an error text", 500, [], (p, status) => ({ status, message: "HTTP 500", ...(p === "NIS2" ? { code: 500 } : {}) })],
    ["a JSON 404", 404, { error: "no device" }, (p, status) =>
      p === "NIS2" ? { status, message: "Device or org NIS2 data not found on portal.", code: 404 } : { status, message: "no device" }],
  ];
  const cases = polls.flatMap(([what, poll, status, , unreachable]) =>
    replies.map(([reply, code, body, expected]) => [what, reply, poll, code, body, expected(what, status, unreachable)] as const),
  );
  it.each(cases)("%s: %s", async (_what, _reply, poll, code, body, expected) => {
    enrolled(() => portalReply(code, body));
    await expect(poll()).resolves.toEqual(expected);
  });
});
