import { beforeEach, describe, expect, it } from "vitest";
import { portalReply, transportError, type FakeNative, type PortalHandler } from "../testing/fakeNative";
import { installFake } from "../testing/render";
import { seedStorage } from "../testing/storage";
import { settle, startFakeClock } from "../testing/clock";
import { vi } from "vitest";
import { forgetSilentSyncReuse, runPortalSync } from "./runPortalSync";
import { refreshDeviceBindingAfterEnroll, touchDeviceBindingAfterSuccessfulSync } from "./deviceBinding";

const syncUrl = "https://www.orvexia-portal.example/api/agent/sync";
const accepted: PortalHandler = () => portalReply(200, { ok: true, deviceStatus: "SECURE" });

beforeEach(() => {
  forgetSilentSyncReuse();
});

function enrolled(options: Parameters<typeof installFake>[0] = {}): FakeNative {
  seedStorage({ activation_token: " dev-1 " });
  return installFake({ portal: accepted, ...options });
}

describe("one sync attempt", () => {
  it("sends the trimmed token, the local address and the sync URL, and reads the reply", async () => {
    const fake = enrolled();
    await expect(runPortalSync()).resolves.toEqual({ ok: true, wazuh: null, deviceStatus: "SECURE" });
    expect(fake.callsOf("sync_agent")).toEqual([{ url: syncUrl, deviceId: "dev-1", localIp: "192.0.2.24" }]);
    expect(fake.state.audit).toEqual([]);
  });

  const addresses: [string, string | null | (() => never), string | null][] = [
    ["a trailing space is trimmed", "10.1.2.3 ", "10.1.2.3"],
    ["IPv6 is none", "fe80::1", null],
    ["an empty text is none", "", null],
    ["four groups of more than three digits is none", "1000.1.1.1", null],
    ["no adapter is none", null, null],
    [
      "a rejection is none",
      () => {
        throw "no route";
      },
      null,
    ],
  ];
  it.each(addresses)("local address: %s", async (_what, answer, sent) => {
    const fake = enrolled();
    fake.override("get_local_ipv4", () => (typeof answer === "function" ? answer() : answer));
    await runPortalSync();
    expect(fake.callsOf("sync_agent")[0].localIp).toBe(sent);
  });

  it("without a token makes no request; only an attempt someone asked for leaves a line", async () => {
    const fake = installFake({ portal: accepted });
    const expected = { ok: false, status: 0, error: "no_token", technical: "no_token", kind: "no_token" };
    await expect(runPortalSync({ silent: true })).resolves.toEqual(expected);
    expect(fake.state.audit).toEqual([]);
    await expect(runPortalSync({ silent: false })).resolves.toEqual(expected);
    expect(fake.state.audit).toEqual([{ level: "WARN", category: "portal_sync", message: "sync skipped: no activation token" }]);
    expect(fake.callsOf("sync_agent")).toEqual([]);
  });

  it("leaves an ERROR line for every failed reply, silent or not", async () => {
    const fake = enrolled({ portal: () => portalReply(403, { error: "device disabled" }) });
    const outcome = await runPortalSync({ silent: true });
    expect(outcome).toMatchObject({ ok: false, status: 403, error: "device disabled", kind: "http" });
    expect(fake.state.audit).toEqual([
      { level: "ERROR", category: "portal_sync", message: "veyra status=403 kind=http err=device disabled" },
    ]);
  });

  const rejections: [string, string, object][] = [
    [
      "a native time-out",
      transportError("timeout", syncUrl),
      { kind: "timeout", error: "Connection to the portal was interrupted. Please try again shortly." },
    ],
    [
      "only the sending marker",
      `request failed: error sending request for url (${syncUrl}): connection closed`,
      { kind: "offline", error: "Connection to the portal was interrupted. Please try again shortly." },
    ],
    ["a client that cannot be built", transportError("client", syncUrl), { kind: "tls", error: "Connection to the portal was interrupted. Please try again shortly." }],
    ["the posture collection failing", "posture spawn_blocking: task cancelled", { kind: "generic", error: "posture spawn_blocking: task cancelled" }],
  ];
  it.each(rejections)("turns a rejected command into an outcome: %s", async (_what, text, expected) => {
    const fake = enrolled({ portal: () => Promise.reject(text) });
    await expect(runPortalSync()).resolves.toEqual({ ok: false, status: 0, technical: text, ...expected });
    expect(fake.state.audit).toEqual([{ level: "ERROR", category: "portal_sync", message: `veyra invoke: ${text}` }]);
  });

  it("never rejects, even for an answer that is no portal reply", async () => {
    const fake = enrolled();
    fake.override("sync_agent", () => "ok");
    await expect(runPortalSync()).resolves.toMatchObject({
      ok: false,
      kind: "generic",
      technical: "sync_agent: the answer is not a portal reply",
    });
  });

  it("reuses a silent success for 3 s: 2 s apart one request, 3 s apart two", async () => {
    startFakeClock();
    const fake = enrolled();
    const first = await runPortalSync({ silent: true });
    vi.advanceTimersByTime(2_000);
    expect(await runPortalSync({ silent: true })).toBe(first);
    expect(fake.callsOf("sync_agent")).toHaveLength(1);
    // An attempt someone asked for always goes out.
    await runPortalSync({ silent: false });
    expect(fake.callsOf("sync_agent")).toHaveLength(2);
    vi.advanceTimersByTime(1_000);
    await runPortalSync({ silent: true });
    expect(fake.callsOf("sync_agent")).toHaveLength(3);
  });

  it("does not reuse a silent failure", async () => {
    const fake = enrolled({ portal: () => portalReply(500, "x") });
    await runPortalSync({ silent: true });
    await runPortalSync({ silent: true });
    expect(fake.callsOf("sync_agent")).toHaveLength(2);
  });
});

describe("the device binding", () => {
  const hoursAgo = (h: number) => new Date(Date.now() - h * 3_600_000).toISOString();

  it("refuses and de-enrols when the hardware id changed, and keeps refusing", async () => {
    startFakeClock();
    seedStorage({ orvexia_hardware_binding: "abc" });
    const fake = enrolled({ state: { hardwareId: "abd" } });
    const refused = { ok: false, status: 0, error: "device_binding_hardware", technical: "hardware_changed", kind: "generic" };
    await expect(runPortalSync({ silent: false })).resolves.toEqual(refused);
    expect(fake.callsOf("unregister_agent")).toEqual([
      { url: "https://www.orvexia-portal.example/api/agent/unregister", deviceId: "dev-1" },
    ]);
    expect(window.localStorage.getItem("activation_token")).toBeNull();
    expect(fake.state.audit).toEqual([
      { level: "WARN", category: "portal_sync", message: "sync blocked: device binding (hardware_changed)" },
    ]);
    // The binding keys stay: the next attempt is refused the same way, with nothing left to unregister.
    await expect(runPortalSync({ silent: true })).resolves.toEqual(refused);
    expect(fake.callsOf("unregister_agent")).toHaveLength(1);
    expect(fake.callsOf("sync_agent")).toEqual([]);
  });

  const ages: [string, number, boolean][] = [
    ["exactly 720 hours is accepted", 720, true],
    ["721 hours is stale", 721, false],
  ];
  it.each(ages)("%s", async (_what, hours, accepted) => {
    startFakeClock();
    seedStorage({ orvexia_hardware_binding: "hw-1", orvexia_session_verified_at: hoursAgo(hours) });
    const fake = enrolled({ state: { hardwareId: "hw-1" } });
    const outcome = await runPortalSync({ silent: true });
    if (accepted) expect(outcome.ok).toBe(true);
    else expect(outcome).toEqual({ ok: false, status: 0, error: "device_binding_session", technical: "session_stale", kind: "generic" });
    expect(fake.callsOf("sync_agent")).toHaveLength(accepted ? 1 : 0);
  });

  it("accepts without a hardware id, or a rejected one, whatever is stored", async () => {
    seedStorage({ orvexia_hardware_binding: "abc", orvexia_session_verified_at: "2020-01-01T00:00:00.000Z" });
    const fake = enrolled({ state: { hardwareId: "  " } });
    expect((await runPortalSync()).ok).toBe(true);
    fake.override("get_hardware_id", () => {
      throw "MachineGuid not found in registry output.";
    });
    expect((await runPortalSync()).ok).toBe(true);
  });

  it("accepts an unreadable confirmation time, and refreshes the binding after each success", async () => {
    startFakeClock("2026-03-02T10:00:00Z");
    seedStorage({ orvexia_hardware_binding: " hw-1 ", orvexia_session_verified_at: "yesterday" });
    enrolled({ state: { hardwareId: "hw-1" } });
    expect((await runPortalSync()).ok).toBe(true);
    await settle();
    expect(window.localStorage.getItem("orvexia_session_verified_at")).toBe("2026-03-02T10:00:00.000Z");
    expect(window.localStorage.getItem("orvexia_hardware_binding")).toBe("hw-1");
  });

  it("binds at enrolment; a sync confirms only while a token is stored", async () => {
    startFakeClock("2026-03-02T10:00:00Z");
    installFake({ state: { hardwareId: " hw-9 " } });
    await touchDeviceBindingAfterSuccessfulSync();
    expect(window.localStorage.getItem("orvexia_hardware_binding")).toBeNull();
    await refreshDeviceBindingAfterEnroll();
    expect({ ...window.localStorage }).toEqual({
      orvexia_hardware_binding: "hw-9",
      orvexia_session_verified_at: "2026-03-02T10:00:00.000Z",
    });
  });
});
