// The dashboard, the three summary detail views and the Settings page in
// Chromium, with the test portal's own data served by a scripted portal, in
// both languages and themes and at the shell's widths; screenshots of each.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { fixedAlerts, nis2Summary, securitySummary } from "../../../tools/test-portal/fixtures.mjs";
import { atRest, k_active_wazuh as wazuh, k_looks as looks, portalReply as reply, startChromium } from "./harness.mjs";
import { refusedMessages } from "../probes.mjs";

let run;
before(async () => {
  run = await startChromium();
});
after(async () => {
  await run?.stop();
});

// The portal of an enrolled device, its replies the test portal's fixtures.
function enrolledPortal({ summary = () => reply(200, securitySummary(new Set(), wazuh)), nis2 } = {}) {
  const base = Date.now();
  return async (request) => {
    const path = new URL(request.url).pathname;
    if (path === "/api/agent/sync") return reply(200, { ok: true, deviceStatus: "SECURE", wazuh });
    if (path.startsWith("/api/agent/device/")) return reply(200, { registered: true });
    if (path.endsWith("/stats"))
      return reply(200, { device: { id: "dev-e2e", hostname: "WS-01", displayName: "Reception PC" }, wazuh });
    if (path.endsWith("/summary")) return summary();
    if (path.endsWith("/nis2-summary")) return nis2 ? nis2() : reply(200, nis2Summary(new Set()));
    if (path.endsWith("/logs")) return reply(200, { ok: true, alerts: fixedAlerts(base), retentionDays: 30 });
    return reply(404, { ok: false });
  };
}

const usbSticks = {
  policy_active: true,
  connected_storage_devices: [
    { name: "Kingston DataTraveler 3.0 USB Device", device_id: "USBSTOR\\DISK&VEN_KINGSTON\\1", status: "OK" },
    { name: "SanDisk Ultra Fit", device_id: "USBSTOR\\DISK&VEN_SANDISK\\2", status: "Error" },
  ],
  blocked_count: 0,
  allowed_count: 2,
  last_check: "1767225600",
  last_scan: "ok",
};

async function openEnrolled({ look, width = 1280, height = 800, portal = enrolledPortal(), native = {} }) {
  const view = await run.open({
    width,
    height,
    colorScheme: look.theme,
    storage: {
      orvexia_lang: look.lang,
      orvexia_theme: look.theme,
      orvexia_eula_accepted_v1: "1",
      orvexia_autostart_migrated_v13: "1",
      activation_token: "dev-e2e",
      orvexia_usb_monitor: "1",
      "orvexia-sidebar-collapsed": "0",
    },
    native,
    portal,
  });
  await view.page.waitForFunction(() => document.getElementById("orvexia-splash") === null, null, { timeout: 15_000 });
  await view.page.locator("[data-screen=dashboard]").waitFor();
  return view;
}

// At rest, and nothing spills sideways.
async function settled(page) {
  await atRest(page);
  const overflow = await page.evaluate(() => {
    const scroll = document.querySelector("[data-testid=shell-scroll]");
    return { page: document.documentElement.scrollWidth > window.innerWidth, shell: scroll ? scroll.scrollWidth > scroll.clientWidth : false };
  });
  assert.deepEqual(overflow, { page: false, shell: false });
}

const nav = (page, id) => page.evaluate((p) => window.dispatchEvent(new CustomEvent("orvexia:navigate-page", { detail: { page: p } })), id);

async function showSettings(view, width, look) {
  const { page } = view;
  await nav(page, "settings");
  await page.locator("[data-screen=settings]").waitFor();
  await page.getByTestId("usb-device").first().waitFor();
  await page.getByTestId("elevation-line").waitFor();
  await settled(page);
  await view.screenshot(`settings-${width}-${look.name}`);
  await page.locator("details summary").click();
  await page.getByRole("button", { name: look.lang === "en" ? "Run diagnostic" : "Пусни диагностика" }).click();
  await page.getByRole("button", { name: look.lang === "en" ? "Copy report" : "Копирай отчет" }).waitFor();
  await page.getByRole("button", { name: look.lang === "en" ? "Test connection" : "Тест на връзката" }).click();
  const message = page.getByTestId("portal-diag-message");
  await message.waitFor();
  assert.equal(await message.innerText(), look.lang === "en" ? "Portal connection OK." : "Връзката с портала е наред.");
  // The page brings the outcome into view, above the bottom bar where there is one.
  await settled(page);
  const placed = await page.evaluate(() => {
    const m = document.querySelector("[data-testid=portal-diag-message]").getBoundingClientRect();
    const scroll = document.querySelector("[data-testid=shell-scroll]").getBoundingClientRect();
    const bar = document.querySelector("[data-layout=bottom] > nav")?.getBoundingClientRect();
    return { top: m.top >= scroll.top, bottom: m.bottom <= (bar ? bar.top : scroll.bottom) };
  });
  assert.deepEqual(placed, { top: true, bottom: true });
  await view.screenshot(`settings-${width}-${look.name}-advanced`);
  const startSwitch = page.getByRole("switch", { name: look.lang === "en" ? "Start with Windows" : "Старт с Windows" });
  await startSwitch.click();
  await page.waitForFunction(() => window.__orvexiaFake.state.autostart.enabled === false);
  assert.equal(await startSwitch.getAttribute("aria-checked"), "false");
}

const settingsNative = { state: { usb: usbSticks, autostart: { enabled: true, startInTray: false }, elevated: false } };

async function showCards(view, width, look) {
  const { page } = view;
  const vuln = page.getByTestId("summary-card-vuln");
  await vuln.waitFor({ timeout: 20_000 });
  await page.getByTestId("summary-card-nis2").locator("text=%").waitFor({ timeout: 20_000 });
  await settled(page);
  // The fixtures: 2 critical, 3 high, 4 medium, 3 low; 199 passed of 308 checks.
  assert.equal(await vuln.getAttribute("data-tone"), "red");
  assert.match(await vuln.innerText(), /12/);
  assert.equal(await page.getByTestId("summary-card-sca").getAttribute("data-tone"), "amber");
  assert.match(await page.getByTestId("summary-card-sca").innerText(), /308/);
  await view.screenshot(`dashboard-${width}-${look.name}-cards`);
}

for (const look of looks) {
  test(`dashboard, each detail view and settings at 1280 px, ${look.name}`, async () => {
    const width = 1280;
    const view = await openEnrolled({ look, width, native: settingsNative });
    const { page } = view;
    const shot = (name) => view.screenshot(`dashboard-${width}-${look.name}-${name}`);
    await showCards(view, width, look);
    // Reached by the keyboard, each card shows the accent outline.
    await page.getByTestId("summary-card-vuln").focus();
    await page.keyboard.press("Tab");
    // The card's colour transition runs over the outline's colour too.
    await settled(page);
    const focused = await page.getByTestId("summary-card-sca").evaluate((el) => {
      const style = getComputedStyle(el);
      return { focused: document.activeElement === el, outline: `${style.outlineStyle} ${style.outlineWidth} ${style.outlineColor}` };
    });
    assert.deepEqual(focused, { focused: true, outline: "solid 2px rgb(196, 92, 38)" });
    await shot("card-focus");

    await page.getByTestId("summary-card-vuln").click();
    await page.locator("[data-screen=summary-vuln]").waitFor();
    await settled(page);
    assert.match(await page.getByTestId("tile-critical").innerText(), /2/);
    await shot("detail-vuln");
    await page.locator("[data-screen=summary-vuln] table").scrollIntoViewIfNeeded();
    await shot("detail-vuln-rows");

    await nav(page, "summarySca");
    await page.locator("[data-screen=summary-sca]").waitFor();
    await settled(page);
    assert.match(await page.getByTestId("sca-score").innerText(), /^65%$/);
    await shot("detail-sca");

    await nav(page, "summaryNis2");
    await page.locator("[data-screen=summary-nis2]").waitFor();
    await settled(page);
    await shot("detail-nis2");
    await page.getByRole("button", { name: look.lang === "en" ? "Text for admin / ticket" : "Текст за администратор / заявка" }).click();
    const text = await page.getByTestId("it-summary").innerText();
    assert.match(text, /^Orvexia — IT summary \(app v1\.0\.0\)\n/);
    assert.match(text, /Device: Reception PC\nSecurity Core: WS-01 — active \(v4\.7\.2\)/);
    assert.match(text, /Vulnerabilities \(by severity\): critical=2 high=3 medium=4 low=3/);
    assert.match(text, /NIS2 org summary: 70% \(10 measures\)/);
    await page.getByTestId("it-summary").scrollIntoViewIfNeeded();
    await shot("detail-nis2-it");

    await page.getByRole("button", { name: look.lang === "en" ? "Back to dashboard" : "Назад към таблото" }).click();
    await page.locator("[data-screen=dashboard]").waitFor();
    await showSettings(view, width, look);
    assert.deepEqual(refusedMessages(view.consoleMessages), []);
    await view.context.close();
  });

  test(`dashboard and settings at 600 px, ${look.name}`, async () => {
    const view = await openEnrolled({ look, width: 600, height: 900, native: settingsNative });
    await showCards(view, 600, look);
    await view.page.getByTestId("summary-card-sca").click();
    await view.page.locator("[data-screen=summary-sca]").waitFor();
    await settled(view.page);
    await view.screenshot(`dashboard-600-${look.name}-detail-sca`);
    await showSettings(view, 600, look);
    await view.context.close();
  });

  test(`the summary cards failed or unavailable, ${look.name}`, async () => {
    const view = await openEnrolled({
      look,
      portal: enrolledPortal({
        summary: () => reply(200, { ok: false, error: "Wazuh indexer unreachable" }),
        nis2: () => reply(403, { error: "NIS2 module is not part of this organisation's plan" }),
      }),
    });
    const { page } = view;
    await page.getByTestId("summary-card-security").locator("text=Wazuh indexer unreachable").waitFor({ timeout: 20_000 });
    await page.getByTestId("summary-card-nis2").and(page.locator("button")).waitFor();
    await settled(page);
    await view.screenshot(`dashboard-1280-${look.name}-unavailable`);
    await page.getByTestId("summary-card-nis2").click();
    await page.locator("[data-screen=summary-nis2]").waitFor();
    await settled(page);
    await view.screenshot(`dashboard-1280-${look.name}-detail-nis2-unavailable`);
    await view.context.close();
  });
}
