// The activation screen and the status header in Chromium, in both languages
// and themes, with the fake native door and a scripted portal; screenshots are
// kept for each state.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import {
  atRest,
  enrolledDevicePortal,
  enrolledStorage,
  holdTimers,
  k_active_wazuh as wazuh,
  k_agent_secret as secret,
  k_looks as looks,
  portalReply as reply,
  startChromium,
} from "./harness.mjs";
import { refusedMessages } from "../probes.mjs";

let run;
before(async () => {
  run = await startChromium();
});
after(async () => {
  await run?.stop();
});

const wait = (ms) => new Promise((r) => setTimeout(r, ms));

// A portal that enrols slowly (so the progress view can be seen) and then
// reports the device as the `sync` answer says.
function scriptedPortal(options = {}) {
  const seen = [];
  const enrolled = enrolledDevicePortal(options);
  const handler = async (request) => {
    seen.push(request);
    if (new URL(request.url).pathname !== "/api/agent/enroll") return enrolled(request);
    await wait(2_500);
    const sent = JSON.parse(request.body);
    if (sent.enrollment_token === "K7M2PQX") return reply(401, { error: "invalid token" });
    return reply(200, {
      token: "dev-e2e",
      agentSecret: secret,
      wazuhManager: { host: "wazuh.corp.test", port: 1514 },
      wazuhAgentName: "ws-01",
    });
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

      // A code the portal does not know: the setup step says so and keeps what
      // was typed; the back link leads to the code again.
      // Enter in the code field goes on, and the keyboard is in the next step.
      await code.fill("k7m2pqx");
      await code.press("Enter");
      await page.locator("#activation-displayname").waitFor();
      assert.equal(await page.evaluate(() => document.activeElement?.id), "activation-displayname");
      await page.locator("#activation-displayname").fill("Finance laptop");
      await page.locator("form button[type=submit]").click();
      await page.getByRole("alert").waitFor({ timeout: 30_000 });
      assert.equal(await page.getByRole("alert").textContent(), look.lang === "en" ? "Invalid or wrong code" : "Грешен или невалиден код");
      assert.equal(await page.locator("#activation-displayname").inputValue(), "Finance laptop");
      await shot("wrong-code");
      await page.locator("form button").first().click();
      await code.waitFor();
      assert.equal(await page.evaluate(() => document.activeElement?.id), "activation-code");

      await code.fill("k7m2pqr");
      assert.equal(await code.inputValue(), "K7M2PQR");
      await page.locator("[data-testid=activation-screen] section button").last().click();
      await page.locator("#activation-displayname").waitFor();
      await page.locator("[data-testid=system-name]").filter({ hasText: "WS-TEST-01" }).waitFor();
      await shot("setup");

      // The success message is up for a moment only before the application
      // opens: the page's timers are held from the submit until it is shot.
      const release = await holdTimers(page);
      await page.locator("form button[type=submit]").click();
      await page.getByTestId("activation-progress").waitFor();
      await shot("progress");
      await page.getByTestId("activation-success").waitFor({ timeout: 30_000 });
      await shot("success");
      await release();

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

const headerStates = [
  ["protected", {}, () => reply(200, { ok: true, deviceStatus: "SECURE", wazuh })],
  // The first sync has not been answered yet.
  ["syncing", {}, () => wait(10_000).then(() => reply(200, { ok: true, deviceStatus: "SECURE", wazuh }))],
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
        storage: enrolledStorage(look, storage),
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
      await page.waitForFunction(() => document.getElementById("orvexia-splash") === null);
      await atRest(page);
      await view.screenshot(`header-${status}-${look.name}`);
      await view.context.close();
    }
  });
}

for (const look of looks) {
  test(`the wait for the registration at start, then the application, ${look.name}`, async (t) => {
    const healthy = enrolledDevicePortal();
    const view = await run.open({
      width: 1280,
      colorScheme: look.theme,
      storage: enrolledStorage(look),
      // The portal is slow to confirm: the wait ends after 2 s all the same.
      portal: async (request) => {
        if (new URL(request.url).pathname.startsWith("/api/agent/device/")) await wait(6_000);
        return healthy(request);
      },
    });
    const { page } = view;
    // The wait lasts 2 s from the first render, under the splash for part of
    // it: the splash goes as soon as the wait is seen, so that it can be shot.
    const seen = await (
      await page.waitForFunction(
        () => {
          const waiting = document.querySelector("[data-testid=registration-wait]");
          if (waiting) {
            document.getElementById("orvexia-splash")?.remove();
            return waiting.textContent;
          }
          return document.querySelector(".orvexia-app-shell") ? "" : false;
        },
        null,
        { timeout: 15_000, polling: 20 },
      )
    ).jsonValue();
    if (seen === "") {
      t.diagnostic("the machine was too slow to see the 2 s wait; the application followed it");
    } else {
      assert.match(seen, look.lang === "en" ? /Verifying registration…/ : /Проверка на регистрацията…/);
      await view.screenshot(`registration-wait-${look.name}`);
    }
    // Shown before the portal has answered.
    await page.locator(".orvexia-app-shell").waitFor({ timeout: 5_000 });
    assert.equal(await page.getByTestId("registration-wait").count(), 0);
    assert.deepEqual(refusedMessages(view.consoleMessages), []);
    await view.context.close();
  });
}
