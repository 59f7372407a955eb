import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { advance, startFakeClock } from "./clock";
import { createFakeNative, k_fake_command_table, portalReply, transportError, type PortalRequest } from "./fakeNative";

// The agent's command table in its text form; the native table test pins the
// agent against the same file.
const k_command_table_file = path.join(__dirname, "../../../src/desktop/testdata/command_table.txt");
const k_kind_words: Record<string, string> = {
  text: "t",
  optionalText: "ot",
  boolean: "b",
  optionalBoolean: "ob",
  port: "p",
  optionalPort: "op",
  app: "app",
  state: "state",
};

// The fake answers as the agent does; the page's tests lean on these rules.
describe("the fake native door", () => {
  const call = (fake: ReturnType<typeof createFakeNative>, name: string, args?: unknown) => fake.host.invoke(name, args);

  it("has the agent's command table: each name with its route and its keys and kinds in order", () => {
    const agent = readFileSync(k_command_table_file, "utf8")
      .split("\n")
      .filter((line) => line !== "" && !line.startsWith("#"));
    const fake = Object.entries(k_fake_command_table).map(([name, { route, args }]) =>
      [name, route, ...args.map(([key, kind]) => `${key}/${k_kind_words[kind]}`)].join(" "),
    );
    expect(fake).toEqual(agent);
  });

  it("rejects unknown names and bad arguments with the dispatcher's texts, before any body runs", async () => {
    const fake = createFakeNative({ portal: () => portalReply(200, "{}") });
    const cases: [string, unknown, string][] = [
      ["Sync_Agent", {}, "Command Sync_Agent not found"],
      ["sync_agent", {}, "invalid args `url` for command `sync_agent`: command sync_agent missing required key url"],
      ["sync_agent", { url: null, deviceId: 5 }, "invalid args `url` for command `sync_agent`: command sync_agent missing required key url"],
      ["sync_agent", { url: "https://p.test", deviceId: 5 }, "invalid args `deviceId` for command `sync_agent`: invalid type: integer `5`, expected a string"],
      ["set_usb_monitor_enabled", { enabled: "true" }, 'invalid args `enabled` for command `set_usb_monitor_enabled`: invalid type: string "true", expected a boolean'],
      ["apply_wazuh_manager_config", { host: "m", port: 70000 }, "invalid args `port` for command `apply_wazuh_manager_config`: invalid value: integer `70000`, expected u16"],
      ["apply_wazuh_manager_config", { host: "m", port: "1515" }, 'invalid args `port` for command `apply_wazuh_manager_config`: invalid type: string "1515", expected u16'],
    ];
    for (const [name, args, text] of cases) await expect(call(fake, name, args), name).rejects.toBe(text);
    expect(fake.portalRequests).toEqual([]);
    // An optional key sent as null is absent.
    await expect(call(fake, "sync_agent", { url: "https://p.test/api/agent/sync", deviceId: "d1", localIp: null })).resolves.toEqual({
      status: 200,
      body: "{}",
    });
    expect(JSON.parse(fake.portalRequests[0].body!)).not.toHaveProperty("localIp");
  });

  it("sends portal requests as the native client does and answers any status", async () => {
    const seen: PortalRequest[] = [];
    const fake = createFakeNative({
      portal: (req) => {
        seen.push(req);
        return portalReply(req.command === "enroll_agent" ? 401 : 200, { ok: true });
      },
    });
    await expect(
      call(fake, "enroll_agent", {
        url: " https://orvexia-portal.example/api/agent/enroll ",
        enrollmentToken: " ABC1234 ",
        hostname: " WS-1 ",
        hardwareId: "",
        displayName: " Ana ",
      }),
    ).resolves.toEqual({ status: 401, body: '{"ok":true}' });
    expect(seen[0]).toMatchObject({
      method: "POST",
      url: "https://www.orvexia-portal.example/api/agent/enroll",
      body: '{"display_name":"Ana","enrollment_token":"ABC1234","hostname":"WS-1"}',
    });
    expect(seen[0].headers).not.toHaveProperty("X-Orvexia-Device-ID");

    // Without stored credentials only the caller's id goes along; with them, the signature headers.
    await call(fake, "portal_http_get", { url: "https://p.test/api/agent/d1/stats", deviceId: " d1 " });
    expect(seen[1].headers["X-Orvexia-Device-ID"]).toBe("d1");
    expect(seen[1].headers).not.toHaveProperty("X-Orvexia-Signature");
    await call(fake, "mirror_portal_device_id", { deviceId: " d1 ", agentSyncUrl: "https://p.test/api/agent/sync" });
    await call(fake, "store_portal_agent_secret", { secretB64: btoa("0123456789abcdef") });
    await call(fake, "verify_agent_registration", { url: "https://p.test/api/agent/device/d1" });
    expect(Object.keys(seen[2].headers)).toEqual(
      expect.arrayContaining(["X-Orvexia-Device-ID", "X-Orvexia-Timestamp", "X-Orvexia-Signature", "X-Orvexia-Signature-Version"]),
    );

    // Unregistering an empty id answers 400 at once and sends nothing.
    await expect(call(fake, "unregister_agent", { url: "https://p.test/api/agent/unregister", deviceId: "   " })).resolves.toEqual({
      status: 400,
      body: '{"error":"empty device_id"}',
    });
    expect(seen).toHaveLength(3);
  });

  it("rejects a request without a reply with the transport's text", async () => {
    const fake = createFakeNative({
      portal: (req) => {
        throw transportError("dns", req.url);
      },
    });
    await expect(call(fake, "portal_http_get", { url: "https://p.test/x" })).rejects.toBe(
      "request failed: error sending request for url (https://p.test/x): Could not resolve host: p.test",
    );
    await expect(call(createFakeNative(), "portal_http_get", { url: "https://p.test/x" })).rejects.toMatch(
      /^request failed: error sending request for url \(https:\/\/p\.test\/x\): Failed to connect/,
    );
  });

  it("checks bodies as the native commands do", async () => {
    const fake = createFakeNative({ portal: () => portalReply(200, "") });
    const rejects: [string, unknown, string | RegExp][] = [
      ["store_portal_agent_secret", { secretB64: "not base64!" }, /^agent_secret: bad base64: /],
      ["store_portal_agent_secret", { secretB64: btoa("short") }, "agent_secret: secret too short (5 bytes); portal must issue ≥16 bytes"],
      ["portal_http_post_json", { url: "https://p.test/api/agent/tickets", body: "{" }, /^invalid JSON body: /],
      ["portal_http_client_api", { url: "https://p.test/api/client/x", method: "TRACE" }, "unsupported HTTP method: TRACE"],
      ["apply_wazuh_manager_config", { host: "  ", port: 1514 }, "Празен Wazuh manager host."],
      ["apply_wazuh_manager_config", { host: "[::]", port: 1514 }, /^Невалиден адрес на мениджър/],
      ["install_wazuh_agent", { managerIp: " ", agentKey: "k" }, "Empty Wazuh manager address."],
      ["save_logs_pdf", { path: "", contentsB64: "  " }, "empty PDF payload"],
      ["save_logs_pdf", { path: "", contentsB64: "QUJD\nRA==" }, /^invalid base64: /],
      ["save_logs_pdf", { path: " ", contentsB64: "QUJDRA==" }, "empty save path"],
    ];
    for (const [name, args, text] of rejects) await expect(call(fake, name, args), name).rejects.toMatch(text);

    await call(fake, "apply_wazuh_manager_config", { host: " m.example ", port: 1514, wazuhAgentName: " " });
    expect(fake.state.wazuhConfig).toEqual({
      host: "m.example",
      port: 1514,
      authdPort: 1515,
      wazuhAgentName: null,
      enrollmentPassword: null,
    });
    await call(fake, "save_logs_pdf", { path: " /tmp/a.pdf ", contentsB64: "QUJDRA==" });
    expect([...fake.state.files["/tmp/a.pdf"]]).toEqual([65, 66, 67, 68]);
  });

  it("gives the manager's bearer token by the native rules", async () => {
    const fake = createFakeNative({ portal: () => portalReply(200, "[]"), state: { managerToken: "stored" } });
    const auth = async (managerToken?: string) => {
      await call(fake, "portal_http_client_api", { url: "https://p.test/api/client/risks", method: "get", managerToken });
      return fake.portalRequests.at(-1)!.headers.Authorization;
    };
    expect(await auth(undefined)).toBe("Bearer stored");
    expect(await auth(" given ")).toBe("Bearer given");
    expect(await auth("")).toBeUndefined();
    expect(fake.portalRequests.at(-1)!.method).toBe("GET");
  });

  it("holds a call until the test lets it go, and delays answers on the page's timers", async () => {
    startFakeClock();
    const fake = createFakeNative({ delays: { get_hardware_id: 5_000 } });
    const held = fake.hold("get_local_ipv4");
    const ip = call(fake, "get_local_ipv4");
    await held.arrived;
    held.resolveWith(null);
    await expect(ip).resolves.toBeNull();

    let id: unknown = "pending";
    void call(fake, "get_hardware_id").then((v) => (id = v));
    await advance(4_999);
    expect(id).toBe("pending");
    await advance(1);
    expect(id).toBe(fake.state.hardwareId);
  });

  it("merges a partial state into its defaults", () => {
    const fake = createFakeNative({ state: { posture: { firewall_ok: false } as never, hostname: "H" } });
    expect(fake.state.posture).toMatchObject({ firewall_ok: false, antivirus_active: true });
    expect(fake.state.hostname).toBe("H");
  });
});
