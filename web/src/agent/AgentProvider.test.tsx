import { render, screen } from "@testing-library/react";
import { act, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { portalReply, transportError, type FakeNative, type FakeNativeOptions, type PortalHandler, type PortalRequest } from "../testing/fakeNative";
import { renderPage } from "../testing/render";
import { seedStorage } from "../testing/storage";
import { advance, settle, startFakeClock } from "../testing/clock";
import { SettingsProvider, useSettings, type SettingsValue } from "../settings/SettingsProvider";
import "../portal/deviceBinding";
import { k_activation_lost_event } from "../portal/enrollment";
import { forgetSilentSyncReuse } from "../portal/runPortalSync";
import { ProtectionStatusCard } from "../shell/ProtectionStatusCard";
import { StatusHeader } from "../shell/StatusHeader";
import { AgentProvider, useAgent, type AgentValue } from "./AgentProvider";
import { forgetNotificationMemory } from "./notifyOs";
import { forgetAppUpdates, listenForAppUpdates } from "./appUpdateEvents";

// Minutes of fake time run every poll of the provider through the fake door.
vi.setConfig({ testTimeout: 30_000 });

const api = "https://www.orvexia-portal.example/api";
let agent: AgentValue;
let settings: SettingsValue;

function Probe() {
  agent = useAgent();
  settings = useSettings();
  return null;
}

// The portal as a device sees it when all is well; routes may be replaced.
function portal(routes: Record<string, PortalHandler> = {}): PortalHandler {
  return (request: PortalRequest) => {
    const path = new URL(request.url).pathname.replace(/^\/api/, "");
    for (const [suffix, handler] of Object.entries(routes)) if (path.endsWith(suffix)) return handler(request);
    if (path === "/agent/sync") return portalReply(200, { ok: true, deviceStatus: "SECURE", wazuh: { id: "001", status: "active" } });
    if (path === "/agent/wazuh-agent-config") return portalReply(200, { ok: true, wazuhManager: { host: "m.corp" } });
    if (path.endsWith("/stats")) return portalReply(200, { device: { id: "d1" }, wazuh: { id: "001", status: "active" } });
    if (path.endsWith("/summary")) return portalReply(200, { vulnerabilities: { bySeverity: { high: 1 } } });
    if (path.endsWith("/nis2-summary")) return portalReply(200, { overallScore: 80, measures: [] });
    if (path.endsWith("/logs")) return portalReply(200, { alerts: [{ id: "a1", level: 10 }] });
    return portalReply(404);
  };
}

let releaseBody: string | null;
const fetchRelease = vi.fn(async (_url: string, _init?: RequestInit) =>
  releaseBody === null ? Promise.reject(new TypeError("Failed to fetch")) : new Response(releaseBody, { status: 200 }),
);

// Storage is seeded before the clock is faked (jsdom tells other windows of a
// write on a timer).
async function mountAgent(
  options: {
    storage?: Record<string, string>;
    native?: FakeNativeOptions;
    enrolled?: boolean;
    start?: string;
    // Shown beside the probe, inside the provider.
    ui?: ReactNode;
  } = {},
) {
  seedStorage({ ...(options.enrolled === false ? {} : { activation_token: "dev-1" }), ...options.storage });
  startFakeClock(options.start ?? "2026-03-02T10:00:00Z");
  const page = await renderPage(
    <AgentProvider>
      <Probe />
      {options.ui}
    </AgentProvider>,
    { native: { portal: portal(), ...options.native } },
  );
  await settle();
  return page;
}

const syncCalls = (fake: FakeNative) => fake.calls.filter((c) => c.name === "sync_agent");
const trayColours = (fake: FakeNative) => fake.callsOf("set_app_status").map((a) => a.status);
const lastTray = (fake: FakeNative) => trayColours(fake).at(-1);
const secondsSince = (fake: FakeNative, name: string, start: number) =>
  fake.calls.filter((c) => c.name === name).map((c) => (c.at - start) / 1000);

let stopUpdates = () => {};

beforeEach(() => {
  forgetSilentSyncReuse();
  forgetNotificationMemory();
  forgetAppUpdates();
  releaseBody = '{"latestVersion":"1.0.0"}';
  fetchRelease.mockClear();
  vi.stubGlobal("fetch", fetchRelease);
});

afterEach(() => {
  stopUpdates();
  stopUpdates = () => {};
  vi.unstubAllGlobals();
});

describe("the agent context", () => {
  it("is only there inside the provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow("useAgent must be used within AgentProvider");
  });

  it("syncs at once, reads the portal's view of the device and turns the tray green", async () => {
    const { native } = await mountAgent();
    expect(native.callsOf("sync_agent")).toEqual([{ url: `${api}/agent/sync`, deviceId: "dev-1", localIp: "192.0.2.24" }]);
    expect(agent.portalSync).toMatchObject({ deviceStatus: "SECURE", lastError: null });
    expect(agent.portalSync.updatedAt).toBe(Date.now());
    expect(agent.lastScanAt).toBe(Date.now());
    expect(window.localStorage.getItem("orvexia_last_scan_v1")).toBe("2026-03-02T10:00:00.000Z");
    expect(agent.hardwareStats).toMatchObject({ status: "ok", hardwareId: "dev-1" });
    expect(agent.securitySummary).toMatchObject({ status: "ok", vulnerabilities: { bySeverity: { high: 1 } } });
    expect(agent.nis2Summary).toMatchObject({ status: "ok", overallScore: 80 });
    expect(agent.liveEvents).toMatchObject({ status: "ok", events: [{ id: "a1" }] });
    expect(agent.wazuhServiceRunning).toBe(true);
    expect(lastTray(native)).toBe("green");
    expect(native.state.trayLevel).toBe(0);
  });

  it("polls the portal on its periods and the Wazuh service every 30 s", async () => {
    const { native } = await mountAgent();
    const start = Date.now();
    await advance(120_000);
    const reads = (suffix: string) =>
      native.calls.filter((c) => c.name === "portal_http_get" && (c.args as { url: string }).url.includes(suffix)).map((c) => (c.at - start) / 1000);
    expect(reads("/stats")).toEqual([0, 30, 60, 90, 120]);
    expect(reads("/summary")).toEqual([0, 55, 110]);
    expect(reads("/nis2-summary")).toEqual([0, 55, 110]);
    expect(reads("/logs")).toEqual([0, 25, 50, 75, 100]);
    expect(secondsSince(native, "get_wazuh_service_running_cmd", start)).toEqual([0, 30, 60, 90, 120]);
  });

  it("renders nothing again for answers that read as the shown ones, and a changed answer once", async () => {
    let renders = 0;
    function Reader() {
      useAgent();
      renders += 1;
      return null;
    }
    const at = "2026-03-02T09:00:00Z";
    let alerts = [{ id: "a1", level: 10, timestamp: at }];
    await mountAgent({ ui: <Reader />, native: { portal: portal({ "/logs": () => portalReply(200, { alerts }) }) } });
    // Past the start-up sync and the first scheduled check.
    await advance(10_000);
    const shown = { ...agent };
    renders = 0;
    // Every poll answers again, several times, before the loop's next sync at
    // 180 s; in steps, since one step renders what changed in it once.
    for (let i = 0; i < 32; i++) await advance(5_000);
    expect(renders).toBe(0);
    expect(agent.hardwareStats).toBe(shown.hardwareStats);
    expect(agent.liveEvents).toBe(shown.liveEvents);
    alerts = [{ id: "a2", level: 12, timestamp: at }, ...alerts];
    await advance(6_000);
    expect(renders).toBe(1);
    expect(agent.liveEvents).toMatchObject({ status: "ok", events: [{ id: "a2" }, { id: "a1" }] });
    expect(agent.securitySummary).toBe(shown.securitySummary);
  });

  it("tells of every answer of the feed, one that reads as the shown one too", async () => {
    const alerts = [{ id: "a1", level: 10, timestamp: "2026-03-02T09:00:00Z" }];
    const { native } = await mountAgent({ native: { portal: portal({ "/logs": () => portalReply(200, { alerts }) }) } });
    let heard = 0;
    const stop = agent.onLiveEventsDelivered(() => (heard += 1));
    const shown = agent.liveEvents;
    const start = Date.now();
    await advance(100_000);
    const reads = native.calls.filter((c) => c.name === "portal_http_get" && (c.args as { url: string }).url.includes("/logs") && c.at > start);
    expect(reads).toHaveLength(4);
    expect(heard).toBe(4);
    expect(agent.liveEvents).toBe(shown);
    stop();
    await advance(25_000);
    expect(heard).toBe(4);
  });

  // Each poll's first answer comes 5 s after its period; a second request sent
  // meanwhile would be answered at once, and then overwritten by the slow one.
  const polls: [string, number, (n: number) => ReturnType<typeof portalReply>, () => unknown, unknown][] = [
    ["/stats", 30, (n) => portalReply(200, { device: { id: `d${n}` }, wazuh: { id: "001", status: "active" } }),
      () => agent.hardwareStats.status === "ok" && agent.hardwareStats.device.id, "d2"],
    ["/summary", 55, (n) => portalReply(200, { vulnerabilities: { bySeverity: { high: n } } }),
      () => agent.securitySummary.status === "ok" && agent.securitySummary.vulnerabilities.bySeverity.high, 2],
    ["/nis2-summary", 55, (n) => portalReply(200, { overallScore: n, measures: [] }),
      () => agent.nis2Summary.status === "ok" && agent.nis2Summary.overallScore, 2],
    ["/logs", 25, (n) => portalReply(200, { alerts: [{ id: `a${n}`, level: 3 }] }),
      () => agent.liveEvents.status === "ok" && agent.liveEvents.events.map((e) => e.id), ["a2"]],
  ];
  it.each(polls)("asks %s one at a time, so a slow answer never overwrites a newer one", async (suffix, period, reply, shown, newest) => {
    let asked = 0;
    const slowFirst: PortalHandler = () => {
      asked += 1;
      const answer = reply(asked);
      return asked === 1 ? new Promise((resolve) => setTimeout(() => resolve(answer), (period + 5) * 1000)) : answer;
    };
    const { native } = await mountAgent({ native: { portal: portal({ [suffix]: slowFirst }) } });
    const start = Date.now();
    await advance((period + 6) * 1000);
    const asks = native.calls
      .filter((c) => c.name === "portal_http_get" && new URL((c.args as { url: string }).url).pathname.endsWith(suffix))
      .map((c) => (c.at - start) / 1000);
    // The newer answer stays: the second request waited for the first answer.
    expect(shown()).toEqual(newest);
    expect(asks).toEqual([0, period + 5]);
  });

  it("shows loading until the first answer, and keeps the last value while a poll is under way", async () => {
    seedStorage({ activation_token: "dev-1" });
    startFakeClock("2026-03-02T10:00:00Z");
    const fake = await renderPage(<AgentProvider><Probe /></AgentProvider>, {
      native: { portal: portal(), delays: { portal_http_get: 5_000 } },
    });
    expect(agent.hardwareStats).toEqual({ status: "loading" });
    expect(agent.liveEvents).toEqual({ status: "loading" });
    await advance(5_000);
    expect(agent.hardwareStats.status).toBe("ok");
    fake.native.setPortal(portal({ "/stats": () => portalReply(500, { error: "db down" }) }));
    await advance(25_000);
    expect(agent.hardwareStats.status).toBe("ok");
    await advance(5_000);
    expect(agent.hardwareStats).toEqual({ status: "error", message: "db down" });
  });

  it("polls nothing for a device not enrolled at the start", async () => {
    const { native } = await mountAgent({ enrolled: false });
    await advance(60_000);
    expect(agent.hardwareStats).toEqual({ status: "idle" });
    expect(agent.liveEvents).toEqual({ status: "idle" });
    expect(native.callsOf("portal_http_get")).toEqual([]);
    expect(native.callsOf("post_wazuh_agent_config")).toEqual([]);
    expect(fetchRelease).not.toHaveBeenCalled();
    // The loop still runs and finds no token: no request, no error on screen.
    expect(native.callsOf("sync_agent")).toEqual([]);
    expect(agent.portalSync.lastError).toBeNull();
  });

  it("ends every task when it unmounts and drops what arrives later", async () => {
    const { native, unmount } = await mountAgent({ storage: { orvexia_scan_schedule: "15m" } });
    const held = native.hold("sync_agent");
    await advance(2_500);
    await held.arrived;
    const errors = vi.spyOn(console, "error");
    unmount();
    held.release();
    await advance(1_000);
    expect(vi.getTimerCount()).toBe(0);
    const before = native.calls.length;
    await advance(3_600_000);
    expect(native.calls.length).toBe(before);
    expect(errors).not.toHaveBeenCalled();
  });
});

describe("the start-up Wazuh configuration", () => {
  const delays: [string, Partial<FakeNativeOptions["state"]>, number][] = [
    ["neither", {}, 4],
    ["boot-safe", { bootSafe: true }, 45],
    ["boot-safe with a kernel anti-cheat driver", { bootSafe: true, kernelAnticheat: ["Riot Vanguard"] }, 90],
  ];
  it.each(delays)("asks for the configuration after its delay: %s", async (_what, state, seconds) => {
    const { native } = await mountAgent({ native: { state } });
    const start = Date.now();
    await advance(100_000);
    expect(secondsSince(native, "post_wazuh_agent_config", start)).toEqual([seconds]);
    expect(native.callsOf("apply_wazuh_manager_config")).toEqual([
      { host: "m.corp", port: 1514, authdPort: 1515, wazuhAgentName: "WS-TEST-01", enrollmentPassword: null },
    ]);
    // Then one silent sync beside the loop's.
    expect(secondsSince(native, "sync_agent", start)).toEqual([0, seconds]);
  });

  it("still syncs when there is nothing to apply", async () => {
    const { native } = await mountAgent({ native: { portal: portal({ "/wazuh-agent-config": () => portalReply(200, { ok: true }) }) } });
    await advance(5_000);
    expect(native.callsOf("apply_wazuh_manager_config")).toEqual([]);
    expect(syncCalls(native)).toHaveLength(2);
  });

  it("starts the Wazuh service after 2.5 s when background work is allowed", async () => {
    const { native } = await mountAgent({ native: { state: { wazuhRunning: false } } });
    const start = Date.now();
    expect(agent.wazuhServiceRunning).toBe(false);
    await advance(2_500);
    expect(secondsSince(native, "should_run_wazuh_background_cmd", start)).toEqual([2.5]);
    expect(native.callsOf("ensure_wazuh_service_running_cmd")).toHaveLength(1);
    await advance(30_000);
    expect(agent.wazuhServiceRunning).toBe(true);
  });

  it("leaves the service alone behind the boot-safe gate", async () => {
    const { native } = await mountAgent({ native: { state: { bootSafeGate: false } } });
    await advance(3_000);
    expect(native.callsOf("ensure_wazuh_service_running_cmd")).toEqual([]);
  });
});

describe("network isolation", () => {
  it("keeps the device isolated (and the tray red) until the native side confirms the restore", async () => {
    const { native } = await mountAgent({ storage: { orvexia_isolated_v1: "true" } });
    expect(agent.networkIsolated).toBe(true);
    expect(lastTray(native)).toBe("red");
    const held = native.hold("isolate_network");
    let done!: Promise<void>;
    act(() => {
      done = agent.restoreNetwork();
    });
    expect(await held.arrived).toEqual({ state: false });
    expect(agent).toMatchObject({ networkIsolated: true, networkRestoring: true, networkRestoreError: null });
    held.release();
    await act(() => done);
    expect(agent).toMatchObject({ networkIsolated: false, networkRestoring: false });
    expect(window.localStorage.getItem("orvexia_isolated_v1")).toBe("false");
    expect(lastTray(native)).toBe("green");
  });

  it("stays isolated and keeps the native error when the restore fails", async () => {
    const { native } = await mountAgent({ storage: { orvexia_isolated_v1: "true" } });
    native.override("isolate_network", () => {
      throw "netsh advfirewall: Access is denied.";
    });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await act(() => agent.restoreNetwork());
    expect(agent).toMatchObject({
      networkIsolated: true,
      networkRestoring: false,
      networkRestoreError: "netsh advfirewall: Access is denied.",
    });
    expect(window.localStorage.getItem("orvexia_isolated_v1")).toBe("true");
    expect(lastTray(native)).toBe("red");
  });

  it("reads only the text true as isolated", async () => {
    await mountAgent({ storage: { orvexia_isolated_v1: "1" } });
    expect(agent.networkIsolated).toBe(false);
  });
});

describe("update and release notices", () => {
  it("shows an update once per version until dismissed, and notifies", async () => {
    const { native } = await mountAgent();
    stopUpdates = listenForAppUpdates();
    act(() => native.emit("update-available", { version: " 2.0.1 ", date: null, body: "Fixes" }));
    await settle();
    expect(agent.veyraUpdateNudge).toEqual({ version: "2.0.1", body: "Fixes" });
    expect(native.state.notifications).toEqual([{ title: "Orvexia", body: "Налична е версия 2.0.1." }]);
    act(() => agent.dismissVeyraUpdateNudge());
    expect(agent.veyraUpdateNudge).toBeNull();
    expect(window.localStorage.getItem("orvexia_dismiss_veyra_update_ver")).toBe("2.0.1");
    act(() => native.emit("update-available", { version: "2.0.1", date: null, body: null }));
    act(() => native.emit("update-available", { version: "  ", date: null, body: null }));
    expect(agent.veyraUpdateNudge).toBeNull();
    act(() => native.emit("update-available", { version: "2.0.2", date: null, body: null }));
    expect(agent.veyraUpdateNudge).toEqual({ version: "2.0.2" });
  });

  it("shows the update announced before it mounted, again after a new enrolment, with one notification", async () => {
    const { native, unmount } = await mountAgent({ storage: { orvexia_lang: "en" } });
    unmount();
    stopUpdates = listenForAppUpdates();
    act(() => native.emit("update-available", { version: "2.0.1", date: null, body: null }));
    for (let mount = 0; mount < 2; mount++) {
      const { unmount: end } = render(
        <AgentProvider>
          <Probe />
        </AgentProvider>,
        { wrapper: SettingsProvider },
      );
      await settle();
      expect(agent.veyraUpdateNudge).toEqual({ version: "2.0.1" });
      act(() => settings.setLanguage("bg"));
      expect(agent.veyraUpdateNudge).toEqual({ version: "2.0.1" });
      // Past the notifications' one-minute gap.
      await advance(61_000);
      end();
    }
    expect(native.state.notifications).toEqual([{ title: "Orvexia", body: "Update available: 2.0.1." }]);
  });

  it("lists a newer portal release with its safe links, and notifies once per provider", async () => {
    releaseBody = JSON.stringify({
      latestVersion: "1.0.1",
      windowsUrl: "https://downloads.corp.test/orvexia.msi",
      macOsArm64Url: "javascript:alert(1)",
      portalHomeUrl: "http://portal.corp.test",
    });
    const { native } = await mountAgent({ storage: { orvexia_lang: "en" } });
    expect(fetchRelease).toHaveBeenCalledWith(`${api}/agent/app-release`, { method: "GET", credentials: "omit" });
    expect(agent.portalReleaseNudge).toEqual({
      latestVersion: "1.0.1",
      currentVersion: "1.0.0",
      windowsUrl: "https://downloads.corp.test/orvexia.msi",
    });
    expect(native.state.notifications).toEqual([{ title: "Orvexia", body: "Portal lists version 1.0.1." }]);
    // A language change checks again at once, as the daily check would.
    act(() => settings.setLanguage("bg"));
    await settle();
    expect(fetchRelease).toHaveBeenCalledTimes(2);
    expect(agent.portalReleaseNudge?.latestVersion).toBe("1.0.1");
    expect(native.state.notifications.filter((n) => n.body.includes("1.0.1"))).toHaveLength(1);
    act(() => agent.dismissPortalReleaseNudge());
    expect(window.localStorage.getItem("orvexia_dismiss_portal_release_ver")).toBe("1.0.1");
    act(() => settings.setLanguage("en"));
    await settle();
    expect(fetchRelease).toHaveBeenCalledTimes(3);
    expect(agent.portalReleaseNudge).toBeNull();
  });

  const nothing: [string, string | null][] = [
    ["the same version", '{"latestVersion":"1.0.0"}'],
    ["an older version", '{"latestVersion":"0.9.9"}'],
    ["a failed check", null],
  ];
  it.each(nothing)("shows no release notice for %s", async (_what, body) => {
    releaseBody = body;
    const { native } = await mountAgent();
    expect(agent.portalReleaseNudge).toBeNull();
    expect(native.state.notifications).toEqual([]);
  });
});

describe("the scheduled check", () => {
  it("checks at 2.5 s and then every period, whatever the outcome, until switched to manual", async () => {
    const { native } = await mountAgent({ storage: { orvexia_scan_schedule: "15m" } });
    const start = Date.now();
    native.setPortal(portal({ "/agent/sync": () => portalReply(500, "x") }));
    await advance(1_800_000);
    const times = secondsSince(native, "sync_agent", start);
    // The schedule's at 2.5, 900 and 1800 s; the failing loop's back-off also
    // meets 900 s (300 + 5 × 120).
    expect(times.filter((s) => [2.5, 900, 1800].includes(s))).toEqual([2.5, 900, 900, 1800]);
    // Only the failing checks can have set it: the loop sets it on success only.
    expect(agent.lastScanAt).toBe(start + 1_800_000);
    act(() => settings.setScanSchedule("manual"));
    const switched = times.length;
    await advance(900_000);
    // Only the loop's attempts are left, 120 s apart after its failures (a
    // check due at 2700 s would stand beside the loop's).
    const later = secondsSince(native, "sync_agent", start).slice(switched);
    expect(later.slice(1).map((s, i) => s - later[i])).toEqual(Array(later.length - 1).fill(120));
  });

  it("ends the enrolment when a check meets a 404", async () => {
    const { native } = await mountAgent({ storage: { orvexia_scan_schedule: "15m" } });
    const heard = vi.fn();
    window.addEventListener(k_activation_lost_event, heard);
    native.setPortal(portal({ "/agent/sync": () => portalReply(404) }));
    await advance(2_500);
    window.removeEventListener(k_activation_lost_event, heard);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(window.localStorage.getItem("activation_token")).toBeNull();
  });
});

describe("the sync loop inside the agent context", () => {
  it("shows a portal outage in the header, the card and the tray within two minutes of the first failed sync", async () => {
    const { native } = await mountAgent({
      ui: (
        <>
          <StatusHeader />
          <ProtectionStatusCard />
        </>
      ),
    });
    const told = () => [
      screen.getByTestId("status-header").dataset.status,
      screen.getByTestId("protection-card").dataset.status,
      lastTray(native),
    ];
    expect(told()).toEqual(["protected", "protected", "green"]);
    // Every connection to the portal is dropped from now on.
    native.setPortal((r) => Promise.reject(transportError("reset", r.url)));
    await advance(180_000);
    const firstFailure = syncCalls(native).at(-1)!.at;
    expect(agent.portalSync.syncErrorKind).toBe("connection_reset");
    // One passing failure, and the retries of the first minute, show nothing.
    expect(told()).toEqual(["protected", "protected", "green"]);
    await advance(50_000);
    expect(told()).toEqual(["protected", "protected", "green"]);
    await advance(firstFailure + 120_000 - Date.now());
    expect(told()).toEqual(["syncError", "attention", "red"]);
    expect(screen.getByTestId("status-header").textContent).toContain("Проблем с портала / мрежата");
    // The portal is back: the next attempt clears all three.
    native.setPortal(portal());
    await advance(10_000);
    expect(told()).toEqual(["protected", "protected", "green"]);
  });

  it("notifies in the page's language and restarts on a language change, keeping its count", async () => {
    const { native } = await mountAgent({ native: { portal: portal({ "/agent/sync": () => portalReply(403) }) } });
    const start = Date.now();
    expect(native.state.notifications).toEqual([
      { title: "Orvexia", body: "Връзката със сървъра беше прекъсната. Проверете интернет свързаността." },
    ]);
    await advance(20_000);
    act(() => settings.setLanguage("en"));
    await settle();
    // Failures 1 and 2 (the bootstrap's at 4 s counts for the state only), then
    // the restart's immediate third: the next wait is 60 s.
    await advance(59_000);
    expect(secondsSince(native, "sync_agent", start)).toEqual([0, 4, 20, 20]);
    await advance(1_000);
    expect(secondsSince(native, "sync_agent", start)).toEqual([0, 4, 20, 20, 80]);
    native.setPortal(portal());
    await advance(120_000);
    expect(native.state.notifications.at(-1)).toEqual({ title: "Orvexia", body: "Server connection restored." });
  });

  it("returns to the activation state on a 404: event, token gone, native mirror cleared", async () => {
    const { native } = await mountAgent({ native: { state: { mirror: { deviceId: "dev-1", syncUrl: `${api}/agent/sync` } } } });
    const heard = vi.fn();
    window.addEventListener(k_activation_lost_event, heard);
    native.setPortal(portal({ "/agent/sync": () => portalReply(404, { error: "unknown device" }) }));
    await advance(180_000);
    window.removeEventListener(k_activation_lost_event, heard);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(window.localStorage.getItem("activation_token")).toBeNull();
    expect(native.state.mirror).toEqual({ deviceId: null, syncUrl: null });
    expect(agent.portalSync).toMatchObject({ lastError: "unknown device", httpStatus: 404 });
  });
});
