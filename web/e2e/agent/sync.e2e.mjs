// An enrolled page in the real agent against the test portal: it syncs with
// signed requests the portal accepts, a sync outage and its recovery move the
// tray colour, a portal that drops every connection shows as an outage in
// the header, the card and the tray, and a 404 on sync ends the enrolment.
//
// The enrolment is made here the way the activation screen makes it (enrol,
// store the agent secret, store the token, mirror it), then the page reloads
// as an enrolled page. Sync attempts are brought forward by switching the
// language, which restarts the sync loop with an immediate attempt.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { enrollUrl, startAgent, waitFor } from "./harness.mjs";

let app;
before(async () => {
  app = await startAgent();
  await startEnrolled();
});
after(async () => {
  await app?.stop();
});

const apiBase = enrollUrl.replace(/\/agent\/enroll$/, "");

const control = (method, route, body) => app.portal.control(method, route, body);

const invoke = (command, args) => app.invoke(command, args);

// The window's content is "active" for an enrolled device, "activation"
// otherwise.
const pageState = () =>
  app.run(`
    const content = document.querySelector("[data-content]");
    return {
      enrolled: content ? String(content.dataset.content === "active") : null,
      token: localStorage.getItem("activation_token"),
      lang: document.documentElement.lang,
    };`);

// The language choice, on the Settings page.
const clickLanguage = async (label) => {
  await app.goTo("settings");
  const missing = await app.runAsync(
    `const done = arguments[arguments.length - 1];
     const label = arguments[0];
     const started = Date.now();
     (function press() {
       const button = [...document.querySelectorAll("button")].find((b) => b.textContent === label);
       if (button) return done(button.click());
       if (Date.now() - started > 5000) return done("no button " + label);
       setTimeout(press, 50);
     })();`,
    label,
  );
  if (missing) throw new Error(missing);
};

// The colours the page set, as the native tray logged them.
const trayColours = () =>
  app
    .output()
    .split("\n")
    .map((line) => /\[orvexia\]\[tray\] set_app_status raw="([^"]*)"/.exec(line)?.[1])
    .filter(Boolean);

const syncRequests = () => app.portal.requests().filter((r) => r.route === "sync");

// A silent attempt within 3 s of a successful one answers with that outcome
// and sends nothing: the next attempt has to come later than that.
async function pastSilentReuse() {
  const last = syncRequests().at(-1);
  const wait = last ? last.time + 3_500 - Date.now() : 0;
  if (wait > 0) await new Promise((r) => setTimeout(r, wait));
}

// The start page behind accepted terms, with the agent answering the two
// commands the scenario stands on: portal replies as {status, body} objects,
// and the tray colour.
async function startEnrolled() {
  await app.run(`localStorage.setItem("orvexia_eula_accepted_v1", "1");`);
  await app.driver.post("/refresh", {});
  await waitFor("the start page", async () => (await pageState()).enrolled !== null, 20000);
  const registration = await invoke("verify_agent_registration", { url: `${apiBase}/agent/device` });
  assert.equal(typeof registration.v?.status, "number", JSON.stringify(registration));
  assert.deepEqual(await invoke("set_app_status", { status: "yellow" }), { v: "ok" });
}

// Any button of the page by its text, on the Settings page.
const clickSetting = async (label) => {
  await app.goTo("settings");
  await waitFor(`the button ${label}`, () =>
    app.run(`const b = [...document.querySelectorAll("button")].find((b) => b.textContent === arguments[0]); if (b) b.click(); return !!b;`, label),
  );
};

// What the header and, on the dashboard, the protection card say.
const shownStatus = () =>
  app.run(`return {
    header: document.querySelector("[data-testid=status-header]")?.dataset.status ?? null,
    card: document.querySelector("[data-testid=protection-card]")?.dataset.status ?? null,
  };`);

let device;

test("an enrolled page syncs, and the portal accepts every signed request", async () => {
  const code = app.portal.info.enrollmentCode;
  const enrolled = await invoke("enroll_agent", { url: enrollUrl, enrollmentToken: code, hostname: "e2e-sync" });
  assert.equal(enrolled.rejected, undefined, enrolled.rejected);
  const reply = JSON.parse(enrolled.v.body);
  device = reply.token;
  assert.deepEqual(await invoke("store_portal_agent_secret", { secretB64: reply.agentSecret }), { v: null });
  await app.run(`localStorage.setItem("activation_token", arguments[0]);`, device);
  assert.deepEqual(await invoke("mirror_portal_device_id", { deviceId: device, agentSyncUrl: `${apiBase}/agent/sync` }), {
    v: null,
  });
  await app.driver.post("/refresh", {});

  await waitFor("the first sync", () => syncRequests().length > 0, 60000);
  assert.equal((await pageState()).enrolled, "true");
  // The page's reads go out beside the sync, and 4 s after the start the Wazuh
  // configuration request; wait for each of them. (The start-up sync that comes
  // with that request is answered without a request when it falls within 3 s of
  // a success, as it can on a slow machine: the outage below syncs again.)
  const routes = ["sync", "stats", "summary", "nis2-summary", "logs", "wazuh-agent-config"];
  const signedRequests = await waitFor(
    "the sync and the portal reads",
    () => {
      const seen = app.portal.requests().filter((r) => routes.includes(r.route));
      const missing = routes.filter((route) => !seen.some((r) => r.route === route));
      // Thrown, so that a time-out names what never came.
      if (missing.length > 0) throw new Error(`not yet: ${missing.join(", ")}`);
      return seen;
    },
    60000,
    250,
  );
  for (const request of signedRequests) {
    assert.equal(request.signature, "valid", `${request.route} ${request.target}`);
    const headers = Object.fromEntries(
      request.headers.flatMap((v, i, all) => (i % 2 === 0 ? [[v.toLowerCase(), all[i + 1]]] : [])),
    );
    assert.equal(headers["x-orvexia-device-id"], device);
  }
  const sync = JSON.parse(Buffer.from(syncRequests()[0].body, "base64").toString("utf8"));
  assert.equal(sync.deviceId, device);
  assert.equal(typeof sync.posture, "object");
  await app.screenshot("sync-enrolled");
});

test("a sync outage turns the tray red and its recovery green again", async () => {
  assert.ok(device, "no enrolled page (see the test before)");
  await waitFor("a green tray", () => trayColours().at(-1) === "green", 30000);
  await control("POST", "/__test/knobs/sync", { status: 503 });
  await pastSilentReuse();
  const before = syncRequests().length;
  await clickLanguage("English");
  const failed = await waitFor("the failing attempt", () => syncRequests()[before], 30000);
  await waitFor("a red tray", () => trayColours().at(-1) === "red", 30000);
  // The last success brought an active agent and SECURE: the card says the
  // failure all the same, as the header does.
  await app.goTo("dashboard");
  assert.deepEqual(await shownStatus(), { header: "syncError", card: "attention" });
  await control("DELETE", "/__test/knobs/sync");
  // The loop tries again 20 s after its first real failure.
  const recovered = await waitFor("the next attempt", () => syncRequests()[before + 1], 45000, 500);
  const gap = (recovered.time - failed.time) / 1000;
  assert.ok(gap >= 19 && gap < 30, `the next attempt came ${gap} s after the failure`);
  assert.equal(recovered.signature, "valid");
  await waitFor("a green tray again", () => trayColours().at(-1) === "green", 15000);
});

test("a portal outage shows in the header, the card and the tray within two minutes of the first failed sync", async () => {
  assert.ok(device, "no enrolled page (see the first test)");
  await app.goTo("dashboard");
  await waitFor("a protected device", async () => (await shownStatus()).card === "protected" && trayColours().at(-1) === "green", 60000);
  // Every connection to the portal is dropped without an answer.
  const routes = ["sync", "stats", "summary", "nis2-summary", "nis2-deadlines", "logs", "device"];
  for (const route of routes) await control("POST", `/__test/knobs/${route}`, { drop: true });
  await pastSilentReuse();
  const before = syncRequests().length;
  await clickLanguage((await pageState()).lang === "en" ? "Bulgarian" : "English");
  const first = await waitFor("the first failed sync", () => syncRequests()[before], 30000);
  await app.goTo("dashboard");
  await waitFor(
    "the outage in the header, the card and the tray",
    async () => {
      const shown = await shownStatus();
      return shown.header === "syncError" && shown.card === "attention" && trayColours().at(-1) === "red";
    },
    150000,
    500,
  );
  const after = (Date.now() - first.time) / 1000;
  console.log(`[e2e] the outage showed ${after} s after the first failed sync`);
  assert.ok(after < 120, `the outage showed ${after} s after the first failed sync`);

  // The card, the header and the Signals page in both languages and both themes.
  for (const [lang, theme] of [["bg", "dark"], ["bg", "light"], ["en", "dark"], ["en", "light"]]) {
    if ((await pageState()).lang !== lang) await clickLanguage(lang === "en" ? "English" : "Bulgarian");
    await clickSetting({ bg: { dark: "Тъмна", light: "Светла" }, en: { dark: "Dark", light: "Light" } }[lang][theme]);
    await app.goTo("dashboard");
    await waitFor("the outage shown", async () => (await shownStatus()).card === "attention", 10000);
    await app.screenshot(`outage-dashboard-${theme}-${lang}`);
    await app.goTo("logs");
    await app.screenshot(`outage-signals-${theme}-${lang}`);
  }
  await clickSetting("Dark");

  // The portal is back: the next attempt, 10 s after a passing failure, clears all three.
  await control("DELETE", "/__test/knobs");
  await app.goTo("dashboard");
  await waitFor(
    "the device protected again",
    async () => (await shownStatus()).card === "protected" && trayColours().at(-1) === "green",
    60000,
    500,
  );
});

test("a 404 on sync ends the enrolment and returns to the activation state", async () => {
  assert.ok(device, "no enrolled page (see the first test)");
  const mirrored = path.join(app.home, "lad", "com.velmora.agent", "portal-device-id.txt");
  assert.equal(fs.readFileSync(mirrored, "utf8").trim(), device);
  await control("POST", `/__test/devices/${encodeURIComponent(device)}/revoke`);
  const lang = (await pageState()).lang;
  await pastSilentReuse();
  await clickLanguage(lang === "en" ? "Bulgarian" : "English");
  await waitFor("the page without its enrolment", async () => (await pageState()).enrolled === "false", 30000);
  assert.equal((await pageState()).token, null);
  await waitFor("the native mirror cleared", () => !fs.existsSync(mirrored), 10000);
  assert.ok(app.portal.requests().some((r) => r.route === "unregister"), "the portal was not told");
  // No further sync goes out.
  const count = syncRequests().length;
  await new Promise((r) => setTimeout(r, 3000));
  assert.equal(syncRequests().length, count);
  await app.screenshot("sync-activation-lost");
});
