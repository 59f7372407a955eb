// A new user's first run in the real agent against the test portal: the terms,
// the activation screen, a pairing code the portal issued, a display name, and
// the application; what the portal recorded, what the agent stored, and the
// Wazuh configuration it wrote. Then the portal revokes the device, and the
// next focus of the window shows the activation screen again; a second
// activation ends with the user's deactivation, which the portal hears of.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { enrollUrl, startAgent, waitFor } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
// A Windows agent's ossec.conf as its installer leaves it.
const installedConf = path.resolve(here, "../../../src/wazuh/testdata/windows-agent-ossec.conf");

let app;
let dataFolder;
let ossecConf;
before(async () => {
  app = await startAgent();
  const lad = path.join(app.home, "lad");
  dataFolder = path.join(lad, "com.velmora.agent");
  // The Wazuh agent is installed: its configuration sits under the stand-in
  // program-files folder.
  ossecConf = path.join(lad, "orvexia-standin", "Program Files (x86)", "ossec-agent", "ossec.conf");
  fs.mkdirSync(path.dirname(ossecConf), { recursive: true });
  fs.copyFileSync(installedConf, ossecConf);
});
after(async () => {
  await app?.stop();
});

const apiBase = enrollUrl.replace(/\/agent\/enroll$/, "");

const control = (method, route, body) => app.portal.control(method, route, body);

const view = () =>
  app.run(`
    const text = (sel) => (document.querySelector(sel) || {}).textContent || null;
    return {
      splash: !!document.getElementById("orvexia-splash"),
      terms: !!document.querySelector("[role=dialog] input[type=checkbox]"),
      activation: document.querySelector("[data-testid=activation-screen]")?.dataset.step ?? null,
      progress: !!document.querySelector("[data-testid=activation-progress]"),
      success: !!document.querySelector("[data-testid=activation-success]"),
      shell: !!document.querySelector(".orvexia-app-shell"),
      header: document.querySelector("[data-testid=status-header]")?.dataset.status ?? null,
      // Not "error": WebDriver would read a result with that key as its own error.
      alertText: text("[role=alert]"),
      lang: document.documentElement.lang,
    };`);

const click = (selector) => app.run(`document.querySelector(arguments[0]).click();`, selector);
// Clicks the button with this text once it is there: a page of the shell is
// loaded when it is first opened, after its frame is shown.
const clickText = (text) =>
  waitFor(`the button "${text}"`, () =>
    app.run(
      `const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0]);
       button?.click();
       return button !== undefined;`,
      text,
    ),
  );
// Types as a user does: the value through the input's own setter, then the
// input event React listens to.
const type = (selector, value) =>
  app.run(
    `const el = document.querySelector(arguments[0]);
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, arguments[1]);
     el.dispatchEvent(new Event("input", { bubbles: true }));`,
    selector,
    value,
  );
const stored = () =>
  app.run(`return Object.fromEntries(Object.keys(localStorage).sort().map((k) => [k, localStorage.getItem(k)]));`);

let device;

test("first run: terms, activation with the portal's code and a display name, then the application", async () => {
  const first = await waitFor("the first screen", async () => {
    const v = await view();
    return !v.splash && (v.terms || v.activation) && v;
  });
  if (first.terms) {
    await app.screenshot("first-run-terms");
    await click("[role=dialog] input[type=checkbox]");
    await app.run(`document.querySelector("[role=dialog] button:not([disabled])").click();`);
  }
  await waitFor("the activation screen", async () => (await view()).activation === "code");
  await app.screenshot("first-run-code");

  // A fresh code from the portal, typed in lower case with a blank.
  await control("POST", "/__test/enrollment-codes");
  const codes = JSON.parse(await control("GET", "/__test/enrollment-codes"));
  const code = codes.at(-1).code;
  await type("#activation-code", `${code.slice(0, 3).toLowerCase()} ${code.slice(3).toLowerCase()}`.slice(0, 7));
  // Seven characters with the blank: one symbol short.
  await clickText("Напред");
  await waitFor("the invalid code", async () => /Невалиден код/.test((await view()).alertText ?? ""));
  await type("#activation-code", code.toLowerCase());
  await clickText("Напред");
  await waitFor("step 2", async () => (await view()).activation === "setup");
  await waitFor("the system name", () => app.run(`return !/Четене/.test(document.querySelector("[data-testid=system-name]").textContent);`));
  await type("#activation-displayname", "Finance laptop");
  await app.screenshot("first-run-setup");
  await click("form button[type=submit]");

  await waitFor("the success message", async () => (await view()).success, 30000, 50);
  await app.screenshot("first-run-success");
  await waitFor("the application", async () => (await view()).shell, 10000);
  await waitFor("the first sync shown", async () => (await view()).header !== "syncing", 30000);
  await app.screenshot("first-run-application");

  // What the portal saw.
  const enrol = app.portal.requests().find((r) => r.route === "enroll");
  assert.ok(enrol, "no enrolment reached the portal");
  const body = JSON.parse(Buffer.from(enrol.body, "base64").toString("utf8"));
  const hostname = await app.runAsync(
    `const done = arguments[arguments.length - 1]; window.__orvexia.invoke("get_computer_hostname", {}).then(done, () => done(null));`,
  );
  // The hardware id is the Windows machine id; where the agent cannot read one
  // (this machine has no reg.exe) the enrolment goes without it, and no binding
  // to this computer is kept.
  const hardware = await app.runAsync(
    `const done = arguments[arguments.length - 1]; window.__orvexia.invoke("get_hardware_id", {}).then(done, () => done(null));`,
  );
  const hardwareId = typeof hardware === "string" && hardware.trim() !== "" ? hardware.trim() : null;
  const sent = ["display_name", "enrollment_token", ...(hardwareId ? ["hardware_id"] : []), "hostname"];
  assert.deepEqual(Object.keys(body).sort(), sent);
  assert.equal(body.enrollment_token, code);
  assert.equal(body.display_name, "Finance laptop");
  assert.equal(body.hostname, hostname.trim().replace(/\s+/g, "-").replace(/[^\p{L}\p{Nd}.-]/gu, ""));
  assert.equal(body.hardware_id, hardwareId ?? undefined);
  const issued = JSON.parse(await control("GET", "/__test/enrollment-codes")).find((c) => c.code === code);
  assert.ok(issued.usedBy, "the portal did not mark the code used");
  device = issued.usedBy;

  // What the agent keeps: the secret (protected), the mirrored id and sync URL.
  assert.ok(fs.statSync(path.join(dataFolder, "portal-agent-secret.bin")).size > 0, "no stored agent secret");
  assert.equal(fs.readFileSync(path.join(dataFolder, "portal-device-id.txt"), "utf8").trim(), device);
  assert.equal(fs.readFileSync(path.join(dataFolder, "portal-agent-sync-url.txt"), "utf8").trim(), `${apiBase}/agent/sync`);
  // The sync that followed was signed with that secret.
  const sync = await waitFor("a signed sync", () => app.portal.requests().find((r) => r.route === "sync"), 30000);
  assert.equal(sync.signature, "valid");

  // The Wazuh configuration: the portal's manager and enrolment settings.
  const conf = fs.readFileSync(ossecConf, "utf8");
  const config = app.portal.requests().filter((r) => r.route === "wazuh-agent-config");
  assert.ok(config.length >= 1, "the Wazuh configuration was not asked for");
  assert.equal(config[0].signature, "valid");
  assert.match(conf, /<address>127\.0\.0\.1<\/address>/);
  assert.doesNotMatch(conf, /<address>0\.0\.0\.0<\/address>/);
  assert.match(conf, /<agent_name>[^<]+<\/agent_name>/);
  assert.match(conf, /<port>1515<\/port>/);
  const pass = path.join(path.dirname(ossecConf), "authd.pass");
  assert.equal(fs.readFileSync(pass, "utf8").trim(), "test-enrolment-pass");

  // The page's own keys.
  const keys = await stored();
  assert.equal(keys.activation_token, device);
  assert.equal(keys.orvexia_enrolled_hostname, body.hostname);
  if (hardwareId) {
    assert.equal(keys.orvexia_hardware_binding, hardwareId);
    assert.ok(!Number.isNaN(Date.parse(keys.orvexia_session_verified_at)));
  } else {
    assert.equal(keys.orvexia_hardware_binding, undefined);
  }
  assert.equal(keys.orvexia_eula_accepted_v1, "1");
});

test("a device revoked at the portal shows the activation screen at the next focus", async (t) => {
  if (!device) {
    t.skip("no activated device (see the test before)");
    return;
  }
  await control("POST", `/__test/devices/${encodeURIComponent(device)}/revoke`);
  const checks = () => app.portal.requests().filter((r) => r.route === "device").length;
  const before = checks();
  await app.run(`window.dispatchEvent(new Event("focus"));`);
  await waitFor("the activation screen", async () => (await view()).activation === "code", 15000);
  assert.equal(checks(), before + 1);
  assert.equal((await stored()).activation_token, undefined);
  await waitFor("the native mirror cleared", () => !fs.existsSync(path.join(dataFolder, "portal-device-id.txt")), 10000);
  await app.screenshot("revoked-activation");
});

test("deactivation from Settings unregisters the device at the portal, signed", async (t) => {
  if ((await view()).activation !== "code") {
    t.skip("not on the activation screen (see the tests before)");
    return;
  }
  await control("POST", "/__test/enrollment-codes");
  const code = JSON.parse(await control("GET", "/__test/enrollment-codes")).at(-1).code;
  await type("#activation-code", code);
  await clickText("Напред");
  await waitFor("step 2", async () => (await view()).activation === "setup");
  await type("#activation-displayname", "Reception PC");
  await click("form button[type=submit]");
  await waitFor("the application", async () => (await view()).shell, 40000);
  const second = JSON.parse(await control("GET", "/__test/enrollment-codes")).find((c) => c.code === code).usedBy;
  assert.ok(second, "the second activation did not reach the portal");

  await app.goTo("settings");
  await clickText("Деактивиране");
  await waitFor("the activation screen", async () => (await view()).activation === "code", 15000);
  const unregister = await waitFor(
    "the unregistration",
    () => app.portal.requests().find((r) => r.route === "unregister" && Buffer.from(r.body, "base64").toString("utf8").includes(second)),
    15000,
  );
  assert.equal(unregister.signature, "valid");
  const devices = JSON.parse(await control("GET", "/__test/devices"));
  assert.equal(devices.find((d) => d.id === second)?.state, "unregistered");
  await waitFor("the native mirror cleared", () => !fs.existsSync(path.join(dataFolder, "portal-device-id.txt")), 10000);
});
