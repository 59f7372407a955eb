import { describe, expect, it } from "vitest";
import { parseSyncReply } from "./syncReply";

const record = {
  id: "001",
  name: "ws-1",
  status: "active",
  lastKeepAlive: "2026-03-02T09:59:00Z",
  ip: "192.0.2.24",
  version: "v4.14.4",
  osName: "Microsoft Windows 11 Pro",
  syscheckLastStart: "2026-03-02T08:00:00Z",
  syscheckLastEnd: null,
};

describe("reading the portal's answer to a sync", () => {
  const cases: [string, number, string, object][] = [
    ["ok true without wazuh", 200, '{"ok":true}', { ok: true, wazuh: null }],
    [
      "ok true with every field",
      201,
      JSON.stringify({ ok: true, wazuh: record, deviceStatus: "INFECTED", message: "hi", monitoredDomain: "  corp.test " }),
      { ok: true, wazuh: record, deviceStatus: "INFECTED", message: "hi", monitoredDomain: "corp.test" },
    ],
    [
      "a wazuh record with wrong types keeps its id",
      200,
      JSON.stringify({ ok: true, wazuh: { id: "7", name: 5, status: null, ip: 1 }, deviceStatus: 3, monitoredDomain: " " }),
      {
        ok: true,
        wazuh: { id: "7", name: "", status: "", lastKeepAlive: null, ip: null, version: null, osName: null, syscheckLastStart: null, syscheckLastEnd: null },
      },
    ],
    ["a wazuh record without an id is none", 200, '{"ok":true,"wazuh":{"id":"","status":"active"}}', { ok: true, wazuh: null }],
    ["ok as the text true", 200, '{"ok":"true"}', { ok: false, status: 200, error: "HTTP 200", technical: '{"ok":"true"}', kind: "http" }],
    ["a 2xx that is not an object", 200, "[1,2]", { ok: false, status: 200, error: "HTTP 200", technical: "[1,2]", kind: "http" }],
    [
      "503 with an empty body",
      503,
      "  ",
      { ok: false, status: 503, error: "Portal returned an empty response (possible timeout). Please try again.", technical: "", kind: "http" },
    ],
    ["404 with the portal's error", 404, '{"error":" device gone "}', { ok: false, status: 404, error: "device gone", technical: '{"error":" device gone "}', kind: "http", portalMessage: "device gone" }],
    ["404 without a body", 404, "", { ok: false, status: 404, error: "not_found", technical: "", kind: "http" }],
    ["the portal's error over its message", 409, '{"error":"stale","message":"m"}', { ok: false, status: 409, error: "stale", portalMessage: "stale" }],
    ["the portal's message", 422, '{"error":"  ","message":"posture rejected"}', { ok: false, status: 422, error: "posture rejected" }],
    ["HTML from a proxy", 502, "<html><body>Bad gateway</body></html>", { ok: false, status: 502, error: "HTTP 502", technical: "<html><body>Bad gateway</body></html>" }],
  ];
  it.each(cases)("%s", (_what, status, body, expected) => {
    const outcome = parseSyncReply(status, body);
    expect(outcome).toMatchObject(expected);
    if (outcome.ok) expect(outcome).toEqual(expected);
  });

  it("cuts the technical detail to 800 characters", () => {
    const outcome = parseSyncReply(500, `  ${"x".repeat(1_000_000)}  `);
    expect(outcome).toMatchObject({ ok: false, error: "HTTP 500" });
    expect(!outcome.ok && outcome.technical).toBe("x".repeat(800));
  });
});
