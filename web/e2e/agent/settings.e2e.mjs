// The Settings page in the real agent: the autostart switches and the USB
// switch round-trip through the native commands (autostart into the stand-in
// registry file), the page reads them back when it opens again, and the
// diagnostic report is copied without being shown.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startAgent, waitFor } from "./harness.mjs";

let app;
before(async () => {
  app = await startAgent();
});
after(async () => {
  await app?.stop();
});


const invoke = (command, args) => app.invoke(command, args);

const registryFile = () => path.join(app.home, "lad", "orvexia-standin", "registry", "HKEY_CURRENT_USER.json");
const runValues = () => {
  if (!fs.existsSync(registryFile())) return {};
  const doc = JSON.parse(fs.readFileSync(registryFile(), "utf8"));
  const key = Object.keys(doc).find((k) => /\\CurrentVersion\\Run$/i.test(k));
  return key ? doc[key] : {};
};

const openSettings = () => app.goTo("settings");

// A switch of the page by its label: its state, or null when it is not shown.
const switchState = (label) =>
  app.run(
    `const s = [...document.querySelectorAll("[role=switch]")].find((b) => b.getAttribute("aria-labelledby") && document.getElementById(b.getAttribute("aria-labelledby"))?.textContent === arguments[0]);
     return s ? { on: s.getAttribute("aria-checked") === "true", disabled: s.disabled } : null;`,
    label,
  );

const clickSwitch = (label) =>
  app.run(
    `const s = [...document.querySelectorAll("[role=switch]")].find((b) => document.getElementById(b.getAttribute("aria-labelledby"))?.textContent === arguments[0]);
     s.click();`,
    label,
  );

const clickButton = (label) =>
  app.run(`[...document.querySelectorAll("button")].find((b) => b.textContent === arguments[0]).click();`, label);

const waitSwitch = (label, on) =>
  waitFor(`${label} ${on ? "on" : "off"}`, async () => {
    const s = await switchState(label);
    return s !== null && s.on === on && !s.disabled;
  }, 10000);

const k_start = "Старт с Windows";
const k_tray = "Старт в системната лента при влизане";
const k_usb = "USB носители";

test("autostart and USB monitoring round-trip through the native side", async () => {
  await app.enrol("e2e-settings");
  await openSettings();
  await waitSwitch(k_start, false);
  assert.deepEqual(await switchState(k_tray), { on: false, disabled: true });
  assert.deepEqual(await invoke("get_autostart_enabled"), { v: false });

  await clickSwitch(k_start);
  await waitSwitch(k_start, true);
  assert.deepEqual(await invoke("get_autostart_enabled"), { v: true });
  const run = runValues();
  assert.equal(Object.keys(run).length, 1, JSON.stringify(run));

  await clickSwitch(k_tray);
  await waitSwitch(k_tray, true);
  await waitFor("start in tray stored", async () => (await invoke("get_autostart_start_in_tray")).v === true, 5000);
  await app.screenshot("settings-autostart-on");

  // A fresh visit reads both from the native side.
  await app.driver.post("/refresh", {});
  await waitFor("the shell", () => app.run(`return !!document.querySelector("[data-screen=dashboard]");`), 20000);
  await openSettings();
  await waitSwitch(k_start, true);
  await waitSwitch(k_tray, true);

  // Off: the Run value goes, and start-in-tray follows.
  await clickSwitch(k_start);
  await waitSwitch(k_start, false);
  assert.deepEqual(await switchState(k_tray), { on: false, disabled: true });
  assert.deepEqual(await invoke("get_autostart_enabled"), { v: false });
  assert.deepEqual(runValues(), {});

  // USB monitoring: the native monitor's switch follows the page's, and the
  // panel shows what the monitor reports.
  if ((await switchState(k_usb)).on) {
    await clickSwitch(k_usb);
    await waitSwitch(k_usb, false);
  }
  await waitFor("monitor off", async () => (await invoke("get_usb_status")).v?.policy_active === false, 10000);
  await clickSwitch(k_usb);
  await waitSwitch(k_usb, true);
  await waitFor("monitor on", async () => (await invoke("get_usb_status")).v?.policy_active === true, 10000);
  await waitFor(
    "the USB panel",
    () => app.run(`return document.querySelector("[data-testid=usb-badge]")?.textContent === "Мониторинг: включен";`),
    10000,
  );
  assert.equal(await app.run(`return localStorage.getItem("orvexia_usb_monitor");`), "1");
  await app.screenshot("settings-usb-on");
  await clickSwitch(k_usb);
  await waitSwitch(k_usb, false);
  await waitFor("monitor off again", async () => (await invoke("get_usb_status")).v?.policy_active === false, 10000);
  assert.equal(await app.run(`return !!document.querySelector("[data-testid=usb-panel]");`), false);
});

test("the diagnostic report is copied, not shown", async () => {
  await openSettings();
  await app.run(`
    const copied = (window.__copied = []);
    const clipboard = navigator.clipboard;
    const write = clipboard.writeText.bind(clipboard);
    clipboard.writeText = (text) => { copied.push(text); return write(text); };
    document.querySelector("details summary").click();`);
  await clickButton("Пусни диагностика");
  await waitFor("the copy button", () => app.run(`return [...document.querySelectorAll("button")].some((b) => b.textContent === "Копирай отчет");`), 20000);
  await clickButton("Копирай отчет");
  const copied = await waitFor("the copied report", () => app.run(`return window.__copied[0] ?? null;`), 5000);
  const report = JSON.parse(copied);
  assert.equal(report.appVersion, "1.0.0");
  assert.equal(typeof report.autostartEnabled, "boolean");
  assert.ok(copied.includes('\n  "appVersion"'), copied);
  assert.equal(await app.run(`return document.body.innerText.includes("appVersion");`), false);
  await app.screenshot("settings-advanced");
});
