// What a first run and a broken build leave on the screen, in Chromium, in both
// languages and themes: an update announced while the terms and the activation
// were still open shows once the application does, a part whose code cannot
// be fetched shows what failed with a reload, the rest of the window still
// working, and a start without any language table stays on the splash, which
// says so and reloads.
import fs from "node:fs";
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import {
  atRest,
  enrolledDevicePortal,
  enrolledStorage,
  k_agent_secret as secret,
  k_looks as looks,
  portalReply as reply,
  showPage,
  startChromium,
} from "./harness.mjs";
import { refusedMessages } from "../probes.mjs";

// Every key of the translation table, none of which a drawn page may show.
const k_text_keys = Object.keys(JSON.parse(fs.readFileSync(new URL("../../src/i18n/texts.bg.json", import.meta.url), "utf8")));

let run;
before(async () => {
  run = await startChromium();
});
after(async () => {
  await run?.stop();
});

// A portal that enrols any code, then knows the device as well.
function enrollingPortal() {
  const enrolled = enrolledDevicePortal();
  return async (request) => {
    if (new URL(request.url).pathname !== "/api/agent/enroll") return enrolled(request);
    return reply(200, { token: "dev-e2e", agentSecret: secret, wazuhManager: { host: "wazuh.corp.test", port: 1514 } });
  };
}

const failureTitle = (look, name) => (look.lang === "en" ? `Could not show: ${name}` : `Не можа да се покаже: ${name}`);
const reloadLabel = (look) => (look.lang === "en" ? "Reload window" : "Презареди прозореца");

for (const look of looks) {
  test(`an update announced during a first run's terms shows after the activation, ${look.name}`, async () => {
    const view = await run.open({
      width: 1280,
      colorScheme: look.theme,
      storage: { orvexia_lang: look.lang, orvexia_theme: look.theme },
      portal: enrollingPortal(),
    });
    const { page } = view;
    await page.getByRole("dialog").waitFor();
    await view.emit("update-available", { version: "1.4.0", body: "Fixes", date: null });
    await page.getByRole("checkbox").check();
    await page.getByRole("dialog").getByRole("button").click();
    await page.locator("#activation-code").fill("k7m2pqr");
    await page.locator("[data-testid=activation-screen] section button").last().click();
    await page.locator("#activation-displayname").fill("Finance laptop");
    await page.locator("form button[type=submit]").click();
    await page.locator(".orvexia-app-shell [data-testid=status-header][data-status=protected]").waitFor({ timeout: 30_000 });
    const notice = page.locator("[data-notice=app]");
    await notice.waitFor();
    assert.match(await notice.textContent(), /1\.4\.0/);
    assert.equal(await notice.getByRole("button").count(), 1, "only the close button");
    await atRest(page);
    await view.screenshot(`late-update-${look.name}`);
    assert.deepEqual(refusedMessages(view.consoleMessages), []);
    await view.context.close();
  });

  test(`a screen whose code cannot be fetched fails alone, with a reload that brings it back, ${look.name}`, async () => {
    const view = await run.open({
      width: 1280,
      colorScheme: look.theme,
      storage: enrolledStorage(look),
      portal: enrolledDevicePortal(),
    });
    const { page } = view;
    const lost = (route) => route.abort("failed");
    await page.route("**/assets/SignalsPage-*.js", lost);
    await page.locator("[data-testid=status-header][data-status=protected]").waitFor({ timeout: 15_000 });
    await showPage(page, "logs");
    const notice = page.getByTestId("failure-notice");
    await notice.waitFor();
    assert.equal(await notice.locator("p").first().textContent(), failureTitle(look, look.lang === "en" ? "Signals" : "Сигнали"));
    await atRest(page);
    await view.screenshot(`screen-failed-${look.name}`);

    // The navigation still leads elsewhere; the reload, with the code there
    // again, shows the application afresh.
    await page.locator("nav button").first().click();
    await page.locator("[data-page=dashboard]").waitFor();
    assert.equal(await notice.count(), 0);
    await showPage(page, "logs");
    await notice.waitFor();
    await page.unroute("**/assets/SignalsPage-*.js", lost);
    await notice.getByRole("button", { name: reloadLabel(look) }).click();
    await page.locator("[data-testid=status-header][data-status=protected]").waitFor({ timeout: 15_000 });
    await showPage(page, "logs");
    await page.locator("[data-screen=logs]").first().waitFor({ timeout: 15_000 });
    assert.equal(await page.getByTestId("failure-notice").count(), 0);
    assert.deepEqual(refusedMessages(view.consoleMessages), []);
    await view.context.close();
  });

  test(`terms whose code cannot be fetched leave a reload, not a blank window, ${look.name}`, async () => {
    const view = await run.open({ width: 1280, colorScheme: look.theme, storage: { orvexia_lang: look.lang, orvexia_theme: look.theme } });
    const { page } = view;
    await page.route("**/assets/TermsDialog-*.js", (route) => route.abort("failed"));
    await page.reload();
    const notice = page.getByTestId("failure-notice");
    await notice.waitFor({ timeout: 15_000 });
    assert.equal(await notice.locator("p").first().textContent(), failureTitle(look, look.lang === "en" ? "Terms of use" : "Условия за ползване"));
    assert.equal(await notice.getByRole("button", { name: reloadLabel(look) }).count(), 1);
    // No shell is drawn yet to give the text its colour: the notice brings the window's own.
    const title = await notice.locator("p").first().evaluate((p) => getComputedStyle(p).color);
    assert.equal(title, look.theme === "dark" ? "oklch(0.967 0.001 286.375)" : "oklch(0.141 0.005 285.823)");
    await page.waitForFunction(() => document.getElementById("orvexia-splash") === null);
    await atRest(page);
    await view.screenshot(`terms-failed-${look.name}`);
    await view.context.close();
  });
}

// Neither the stored language's table nor Bulgarian's can be had: the page is
// not drawn in bare keys; the splash stays, says so in both languages, and its
// reload brings the page once the tables come.
for (const look of [
  { name: "dark", storage: {} },
  { name: "light", storage: { orvexia_lang: "en", orvexia_theme: "light" } },
]) {
  test(`a start without any language table stays on the splash, with a reload that brings the page, ${look.name}`, async () => {
    let tablesCome = false;
    const view = await run.open({
      width: 1280,
      colorScheme: look.name,
      storage: look.storage,
      beforeLoad: (page) =>
        page.route("**/assets/texts.*.js", (route) => (tablesCome ? route.continue() : route.abort("connectionfailed"))),
    });
    const { page } = view;
    const failed = page.locator("#orvexia-splash [role=alert]");
    await failed.waitFor({ timeout: 15_000 });
    assert.deepEqual(await failed.locator("p").allTextContents(), [
      "Страницата не можа да се зареди. Презаредете прозореца, за да опитате отново.",
      "The page could not be loaded. Reload the window to try again.",
    ]);
    assert.equal(await page.locator(".orvexia-splash__spinner").isVisible(), false);
    assert.equal(await page.evaluate(() => document.getElementById("root").childElementCount), 0);
    await atRest(page);
    await view.screenshot(`start-without-tables-${look.name}`);

    tablesCome = true;
    await failed.getByRole("button", { name: "Презареди прозореца · Reload window" }).click();
    await page.getByRole("dialog").waitFor({ timeout: 15_000 });
    await page.waitForFunction(() => document.getElementById("orvexia-splash") === null, null, { timeout: 15_000 });
    const lang = look.storage.orvexia_lang ?? "bg";
    assert.equal(await page.evaluate(() => document.documentElement.lang), lang);
    const drawn = await page.locator("#root").textContent();
    assert.deepEqual(k_text_keys.filter((key) => drawn.includes(key)), []);
    assert.deepEqual(refusedMessages(view.consoleMessages), []);
    await view.context.close();
  });
}
