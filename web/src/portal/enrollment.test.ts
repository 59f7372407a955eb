import { describe, expect, it, vi } from "vitest";
import { portalReply, transportError, type PortalRequest } from "../testing/fakeNative";
import { installFake } from "../testing/render";
import { seedStorage } from "../testing/storage";
import { settle } from "../testing/clock";
import {
  deenrollDevice,
  endEnrolmentAfterNotFound,
  fetchWazuhAgentConfig,
  k_activation_lost_event,
  unregisterDevice,
  verifyRegistration,
} from "./enrollment";
import { enrollDevice, readEnrollBody } from "./enrollRequest";

const api = "https://www.orvexia-portal.example/api";
const secret = btoa("0123456789abcdef0123");

describe("reading the enrolment reply", () => {
  const tokens: [string, string, string | undefined][] = [
    ["token", '{"token":"t1"}', "t1"],
    ["access_token", '{"access_token":"t2"}', "t2"],
    ["accessToken, blanks kept", '{"accessToken":"  t3  "}', "  t3  "],
    ["jwt", '{"jwt":"t4"}', "t4"],
    ["activation_token", '{"activation_token":"t5"}', "t5"],
    ["activationToken", '{"activationToken":"t6"}', "t6"],
    ["enrollment_token", '{"enrollment_token":"t7"}', "t7"],
    ["enrollmentToken", '{"enrollmentToken":"t8"}', "t8"],
    ["the first field that holds a text wins", '{"token":"","access_token":5,"jwt":"t9","accessToken":"late"}', "late"],
    ["a JSON text, trimmed", '  "  bare-token  "  ', "bare-token"],
    ["a JSON text of blanks is none", '"   "', undefined],
    ["a body that is not JSON, trimmed", "  plain-token \n", "plain-token"],
    ["a JSON number is none", "12345", undefined],
    ["a list is none", '["t"]', undefined],
    ["an empty body is none", "   ", undefined],
  ];
  it.each(tokens)("token from %s", (_what, body, token) => {
    expect(readEnrollBody(body).token).toBe(token);
  });

  const managers: [string, unknown, unknown][] = [
    ["host and numeric port", { host: " wazuh.corp ", port: 1514 }, { host: "wazuh.corp", port: 1514 }],
    ["a port of 70000 as text", { host: "m", port: "70000" }, { host: "m", port: 1514 }],
    ["a port text that is no number", { host: "m", port: "eins" }, { host: "m", port: 1514 }],
    ["a fractional port", { host: "m", port: 1514.9 }, { host: "m", port: 1514 }],
    ["a port as decimal text", { host: "m", port: "1600" }, { host: "m", port: 1600 }],
    ["no port", { host: "m" }, { host: "m", port: 1514 }],
    ["a host of blanks", { host: "   ", port: 1514 }, undefined],
    ["a host that is no text", { host: 7, port: 1514 }, undefined],
    ["a manager that is a list", [{ host: "m" }], undefined],
  ];
  it.each(managers)("Wazuh manager: %s", (_what, wazuhManager, expected) => {
    expect(readEnrollBody(JSON.stringify({ token: "t", wazuhManager })).wazuhManager).toEqual(expected);
  });

  const authd: [string, Record<string, unknown>, number | undefined][] = [
    ["0 as a number is ignored", { wazuhAuthdPort: 0 }, undefined],
    ["0 as a text is ignored", { wazuhAuthdPort: "0" }, undefined],
    ["1515 as a text", { wazuhAuthdPort: "1515" }, 1515],
    ["the snake_case spelling", { wazuh_authd_port: 1600 }, 1600],
    ["camelCase over snake_case even when it does not count", { wazuhAuthdPort: 99999, wazuh_authd_port: 1600 }, undefined],
    ["a null camelCase leaves the snake_case", { wazuhAuthdPort: null, wazuh_authd_port: 1600 }, 1600],
  ];
  it.each(authd)("authd port: %s", (_what, fields, expected) => {
    expect(readEnrollBody(JSON.stringify({ token: "t", ...fields })).wazuhAuthdPort).toBe(expected);
  });

  it("reads the Wazuh texts, trimmed, camelCase before snake_case", () => {
    const read = readEnrollBody(
      JSON.stringify({
        token: "t",
        wazuhAgentName: " ws-01 ",
        wazuh_agent_name: "other",
        wazuh_enrollment_password: " pw ",
        wazuhAgentKey: "",
        wazuh_agent_key: "ignored: the camelCase text is present",
        agent_secret: ` ${secret} `,
      }),
    );
    expect(read).toEqual({ token: "t", wazuhAgentName: "ws-01", wazuhEnrollmentPassword: "pw", agentSecret: secret });
  });
});

describe("enrolment", () => {
  const enrolledReply = (fields: Record<string, unknown>) => () => portalReply(200, fields);

  it("sends the trimmed code, the sanitised host name and only the given ids", async () => {
    const fake = installFake({ portal: enrolledReply({ token: "dev-1" }) });
    const result = await enrollDevice("  ABC2345 ", "My  PC (work)", " ", null);
    expect(result).toEqual({ ok: true, token: "dev-1" });
    expect(fake.callsOf("enroll_agent")).toEqual([
      { url: `${api}/agent/enroll`, enrollmentToken: "ABC2345", hostname: "My-PC-work", hardwareId: null, displayName: null },
    ]);
    expect(JSON.parse(fake.portalRequests[0].body!)).toEqual({ enrollment_token: "ABC2345", hostname: "My-PC-work" });
  });

  it("gives back the Wazuh fields and stores the agent secret before it answers", async () => {
    const fake = installFake({
      portal: enrolledReply({
        accessToken: "dev-2",
        agentSecret: secret,
        wazuhManager: { host: "10.0.0.5", port: "1514" },
        wazuhAgentKey: "MDAx",
        wazuhAuthdPort: 1515,
      }),
    });
    const result = await enrollDevice("ABC2345", "ws", "hw-1", "Front desk");
    expect(result).toEqual({
      ok: true,
      token: "dev-2",
      wazuhManager: { host: "10.0.0.5", port: 1514 },
      wazuhAgentKey: "MDAx",
      wazuhAuthdPort: 1515,
    });
    expect(fake.state.agentSecretB64).toBe(secret);
  });

  it("uses the pairing code as the token when the portal names none, or 'activated' without a code", async () => {
    installFake({ portal: enrolledReply({ ok: true }) });
    await expect(enrollDevice(" ABC2345 ", "ws", null, null)).resolves.toMatchObject({ ok: true, token: "ABC2345" });
    await expect(enrollDevice("  ", "ws", null, null)).resolves.toMatchObject({ ok: true, token: "activated" });
  });

  const failures: [string, number, string, object][] = [
    ["401 is a wrong code", 401, '{"error":"bad code"}', { ok: false, reason: "http", status: 401, unauthorized: true }],
    ["the portal's error", 409, '{"error":"  code used  ","message":"m"}', { status: 409, unauthorized: false, message: "code used" }],
    ["the portal's message", 422, '{"error":" ","message":"expired"}', { status: 422, message: "expired" }],
    ["no readable text", 500, "<html>oops</html>", { status: 500, unauthorized: false }],
  ];
  it.each(failures)("fails on %s", async (_what, status, body, expected) => {
    installFake({ portal: () => portalReply(status, body) });
    const result = await enrollDevice("ABC2345", "ws", null, null);
    expect(result).toMatchObject({ ok: false, ...expected });
    if (!("message" in expected)) expect(result).not.toHaveProperty("message");
  });

  it("passes a rejected enrolment call on to the caller", async () => {
    installFake({ portal: (r) => Promise.reject(transportError("dns", r.url)) });
    await expect(enrollDevice("ABC2345", "ws", null, null)).rejects.toMatch(/^request failed: .*Could not resolve host/);
  });

  it("goes on when the native side refuses the portal's agent secret, and writes the refusal to the console", async () => {
    const fake = installFake({ portal: enrolledReply({ token: "dev-3", agentSecret: btoa("short") }) });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await expect(enrollDevice("ABC2345", "ws", null, null)).resolves.toEqual({ ok: true, token: "dev-3" });
    expect(fake.callsOf("store_portal_agent_secret")).toEqual([{ secretB64: btoa("short") }]);
    expect(fake.state.agentSecretB64).toBeNull();
    expect(warn.mock.calls.map((c) => c.join(" "))).toEqual([
      "[orvexia] store_portal_agent_secret failed: agent_secret: secret too short (5 bytes); portal must issue ≥16 bytes",
    ]);
    // The console carries the error text, never the secret.
    expect(JSON.stringify(warn.mock.calls)).not.toContain(btoa("short"));
  });

  const badTokens: [string, string][] = [
    ["a line break", '{"token":"dev-1\\r\\nX-Injected: 1"}'],
    ["a NUL", '{"token":"dev\\u0000"}'],
    ["a C1 control", '{"token":"dev\\u0085"}'],
    ["a dot segment", '{"token":"."}'],
    ["a double-dot segment with blanks", '{"token":" .. "}'],
  ];
  it.each(badTokens)("refuses a device token with %s, and stores no secret for it", async (_what, body) => {
    const withSecret = JSON.stringify({ ...JSON.parse(body), agentSecret: secret });
    const fake = installFake({ portal: () => portalReply(200, withSecret) });
    await expect(enrollDevice("ABC2345", "ws", null, null)).resolves.toEqual({
      ok: false,
      reason: "bad_token",
      status: 200,
      unauthorized: false,
    });
    expect(fake.callsOf("store_portal_agent_secret")).toEqual([]);
  });
});

describe("the registration check", () => {
  const cases: [string, PortalRequestAnswer, string][] = [
    ["2xx is ok", () => portalReply(204), "ok"],
    ["404 is revoked", () => portalReply(404, '{"error":"unknown device"}'), "revoked"],
    ["400 is revoked", () => portalReply(400), "revoked"],
    ["503 is offline", () => portalReply(503), "offline"],
    ["a rejected call is offline", (r) => Promise.reject(transportError("timeout", r.url)), "offline"],
  ];
  it.each(cases)("%s", async (_what, answer, expected) => {
    const fake = installFake({ portal: answer });
    await expect(verifyRegistration(" dev/1 ")).resolves.toBe(expected);
    expect(fake.callsOf("verify_agent_registration")).toEqual([{ url: `${api}/agent/device/dev%2F1` }]);
  });

  it("gives revoked without a request for an empty or unusable id", async () => {
    const fake = installFake({ portal: () => portalReply(200) });
    for (const id of ["", "  ", "..", "a\nb"]) await expect(verifyRegistration(id)).resolves.toBe("revoked");
    expect(fake.portalRequests).toEqual([]);
  });
});

type PortalRequestAnswer = (r: PortalRequest) => ReturnType<typeof portalReply> | Promise<ReturnType<typeof portalReply>>;

describe("unregistration and the Wazuh agent configuration", () => {
  it("unregisters the trimmed id and ignores the answer, or its failure", async () => {
    const fake = installFake({ portal: (r) => Promise.reject(transportError("refused", r.url)) });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await unregisterDevice("  dev-1 ");
    await unregisterDevice("   ");
    expect(fake.callsOf("unregister_agent")).toEqual([{ url: `${api}/agent/unregister`, deviceId: "dev-1" }]);
    expect(warn).toHaveBeenCalledTimes(1);
  });

  const configs: [string, number, string, object | undefined][] = [
    [
      "a full reply",
      200,
      '{"ok":true,"wazuhManager":{"host":"m.corp","port":1514},"wazuhEnrollmentPassword":" pw ","wazuhAuthdPort":"1515"}',
      { wazuhManager: { host: "m.corp", port: 1514 }, wazuhEnrollmentPassword: " pw ", wazuhAuthdPort: 1515 },
    ],
    ["ok without a manager", 200, '{"ok":true,"wazuhManager":{"host":""}}', {}],
    ["ok as a text", 200, '{"ok":"true","wazuhManager":{"host":"m"}}', undefined],
    ["no ok", 200, '{"wazuhManager":{"host":"m"}}', undefined],
    ["an empty body", 200, "  ", undefined],
    ["a body that is not JSON", 200, "<html>", undefined],
    ["another status", 403, '{"ok":true,"wazuhManager":{"host":"m"}}', undefined],
  ];
  it.each(configs)("configuration: %s", async (_what, status, body, expected) => {
    const fake = installFake({ portal: () => portalReply(status, body) });
    await expect(fetchWazuhAgentConfig(" dev-1 ")).resolves.toEqual(expected);
    expect(fake.callsOf("post_wazuh_agent_config")).toEqual([{ url: `${api}/agent/wazuh-agent-config`, deviceId: "dev-1" }]);
  });

  it("asks for no configuration without an id, and a rejected call gives none", async () => {
    const fake = installFake({ portal: (r) => Promise.reject(transportError("tls", r.url)) });
    await expect(fetchWazuhAgentConfig("  ")).resolves.toBeUndefined();
    expect(fake.portalRequests).toEqual([]);
    await expect(fetchWazuhAgentConfig("dev-1")).resolves.toBeUndefined();
  });
});

describe("de-enrolment", () => {
  const stored = {
    activation_token: " dev-1 ",
    orvexia_token: "old",
    orvexia_wazuh_manager_host: "m",
    orvexia_wazuh_manager_port: "1514",
    orvexia_wazuh_agent_name: "ws",
    orvexia_wazuh_enrollment_password: "pw",
    orvexia_hardware_binding: "hw-1",
    orvexia_session_verified_at: "2026-03-01T10:00:00.000Z",
    orvexia_enrolled_hostname: "ws",
    orvexia_lang: "en",
    orvexia_dismiss_veyra_update_ver: "2.0.0",
  };

  it("tells the portal, clears the token and the old Wazuh keys, then the native mirror, keeping the rest", async () => {
    seedStorage(stored);
    const hold = installFake({ state: { mirror: { deviceId: "dev-1", syncUrl: `${api}/agent/sync` } } });
    const unregister = hold.hold("unregister_agent");
    await deenrollDevice();
    // The unregistration was started first and is still under way.
    expect(hold.calls.map((c) => c.name)).toEqual(["unregister_agent", "mirror_portal_device_id"]);
    expect(await unregister.arrived).toEqual({ url: `${api}/agent/unregister`, deviceId: "dev-1" });
    expect(hold.callsOf("mirror_portal_device_id")).toEqual([{ deviceId: null, agentSyncUrl: null }]);
    expect(hold.state.mirror).toEqual({ deviceId: null, syncUrl: null });
    expect(Object.keys(window.localStorage).sort()).toEqual([
      "orvexia_dismiss_veyra_update_ver",
      "orvexia_enrolled_hostname",
      "orvexia_hardware_binding",
      "orvexia_lang",
      "orvexia_session_verified_at",
    ]);
    unregister.release();
  });

  it("without a token sends no unregistration but still clears storage and the mirror", async () => {
    seedStorage({ orvexia_wazuh_manager_host: "m" });
    const fake = installFake();
    await deenrollDevice();
    expect(fake.callsOf("unregister_agent")).toEqual([]);
    expect(fake.callsOf("mirror_portal_device_id")).toEqual([{ deviceId: null, agentSyncUrl: null }]);
    expect(window.localStorage.length).toBe(0);
  });

  it("after a 404 also raises the activation-lost event", async () => {
    seedStorage({ activation_token: "dev-1" });
    installFake();
    const heard = vi.fn();
    window.addEventListener(k_activation_lost_event, heard);
    endEnrolmentAfterNotFound();
    window.removeEventListener(k_activation_lost_event, heard);
    await settle();
    expect(heard).toHaveBeenCalledTimes(1);
    expect(window.localStorage.getItem("activation_token")).toBeNull();
  });
});
