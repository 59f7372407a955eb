// The activation screen and the status header in Chromium, in both languages
// and themes, with the fake native door and a scripted portal; screenshots are
// kept for each state.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startChromium } from "./harness.mjs";
import { refusedMessages } from "../probes.mjs";

let run;
before(async () => {
  run = await startChromium();
});
after(async () => {
  await run?.stop();
});

const secret = Buffer.from("0123456789abcdef0123").toString("base64");
const looks = [
  { lang: "bg", theme: "dark", name: "dark-bg" },
  { lang: "en", theme: "light", name: "light-en" },
];

const reply = (status, body) => ({ status, body: typeof body === "string" ? body : JSON.stringify(body) });
const wait = (ms) => new Promise((r) => setTimeout(r, ms));

// A portal that enrols slowly (so the progress view can be seen) and then
// reports the device as the `sync` answer says.
function scriptedPortal({
  sync = () => reply(200, { ok: true, deviceStatus: "SECURE", wazuh: { id: "001", name: "ws-01", status: "active", version: "4.7.2" } }),
  statsStatus = "active",
} = {}) {
  const seen = [];
  const handler = async (request) => {
    seen.push(request);
    const path = new URL(request.url).pathname;
    if (path === "/api/agent/enroll") {
      await wait(2_500);
      const sent = JSON.parse(request.body);
      if (sent.enrollment_token === "K7M2PQX") return reply(401, { error: "invalid token" });
      return reply(200, {
        token: "dev-e2e",
        agentSecret: secret,
        wazuhManager: { host: "wazuh.corp.test", port: 1514 },
        wazuhAgentName: "ws-01",
      });
    }
    if (path === "/api/agent/wazuh-agent-config") return reply(200, { ok: true, wazuhManager: { host: "wazuh.corp.test" } });
    if (path === "/api/agent/sync") return sync(request);
    if (path.startsWith("/api/agent/device/")) return reply(200, { registered: true });
    if (path.endsWith("/stats")) return reply(200, { device: { id: "dev-e2e", hostname: "WS-01" }, wazuh: { id: "001", name: "ws-01", status: statsStatus } });
    return reply(404, { ok: false });
  };
  return { handler, seen };
}

for (const look of looks) {
  for (const width of [1280, 900]) {
    test(`activation at ${width} px, ${look.name}: code, setup, progress, success, then the application`, async () => {
      const portal = scriptedPortal();
      const view = await run.open({
        width,
        height: width === 900 ? 640 : 800,
        colorScheme: look.theme,
        storage: { orvexia_lang: look.lang, orvexia_theme: look.theme, orvexia_eula_accepted_v1: "1" },
        portal: portal.handler,
      });
      const { page } = view;
      const shot = (state) => view.screenshot(`activation-${width}-${look.name}-${state}`);
      const code = page.locator("#activation-code");
      await code.waitFor();
      await page.waitForFunction(() => document.getElementById("orvexia-splash") === null);
      assert.equal(await code.getAttribute("name"), "enrollment_token");
      await shot("code");

      await code.fill("k7m0pq");
      await page.locator("[data-testid=activation-screen] section button").last().click();
      await page.getByRole("alert").waitFor();
      await shot("code-invalid");

      await code.fill("k7m2pqr");
      assert.equal(await code.inputValue(), "K7M2PQR");
      await page.locator("[data-testid=activation-screen] section button").last().click();
      await page.locator("#activation-displayname").waitFor();
      await page.locator("[data-testid=system-name]").filter({ hasText: "WS-TEST-01" }).waitFor();
      await page.locator("#activation-displayname").fill("Finance laptop");
      await shot("setup");

      await page.locator("form button[type=submit]").click();
      await page.getByTestId("activation-progress").waitFor();
      await shot("progress");
      await page.getByTestId("activation-success").waitFor({ timeout: 10_000 });
      await shot("success");

      await page.locator(".orvexia-app-shell [data-testid=status-header][data-status=protected]").waitFor({ timeout: 15_000 });
      await wait(400);
      await shot("application");
      const state = await view.state();
      assert.equal(state.mirror.deviceId, "dev-e2e");
      assert.equal(state.agentSecretB64, secret);
      assert.deepEqual(refusedMessages(view.consoleMessages), []);
      await view.context.close();
    });
  }
}

const wazuh = { id: "001", name: "ws-01", status: "active", version: "4.7.2" };
const headerStates = [
  ["protected", {}, () => reply(200, { ok: true, deviceStatus: "SECURE", wazuh })],
  ["syncError", {}, () => reply(503, { error: "Service Unavailable", message: "Scheduled maintenance until 22:00" })],
  ["isolated", { orvexia_isolated_v1: "true" }, () => reply(200, { ok: true, deviceStatus: "SECURE", wazuh })],
  ["infected", {}, () => reply(200, { ok: true, deviceStatus: "INFECTED", wazuh })],
  ["partial", {}, () => reply(200, { ok: true, deviceStatus: "SECURE", wazuh: { ...wazuh, status: "disconnected", version: null } })],
];

for (const look of looks) {
  test(`the status header's states, ${look.name}`, async () => {
    for (const [status, storage, sync] of headerStates) {
      const portal = scriptedPortal({ sync, statsStatus: status === "partial" ? "disconnected" : "active" });
      const view = await run.open({
        width: 1280,
        colorScheme: look.theme,
        storage: {
          orvexia_lang: look.lang,
          orvexia_theme: look.theme,
          orvexia_eula_accepted_v1: "1",
          activation_token: "dev-e2e",
          orvexia_enrolled_hostname: "WS-01",
          ...storage,
        },
        // The local service is stopped, so only the portal's word counts.
        native: { state: { wazuhRunning: false } },
        portal: portal.handler,
      });
      const { page } = view;
      await page.locator(`[data-testid=status-header][data-status=${status}]`).waitFor({ timeout: 15_000 });
      if (status === "protected") {
        await view.emit("update-available", { version: "1.4.0", body: "Fixes", date: null });
        await page.getByTestId("update-notices").waitFor();
      }
      await wait(400);
      await view.screenshot(`header-${status}-${look.name}`);
      await view.context.close();
    }
  });
}
