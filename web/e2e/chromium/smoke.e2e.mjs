// First start of the production bundle in Chromium, under the agent's policy,
// with the fake native door.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import crypto from "node:crypto";
import { enrolledDevicePortal, startChromium } from "./harness.mjs";
import { pageStateProbe, refusedMessages, splashStyleProbe } from "../probes.mjs";

let run;
before(async () => {
  run = await startChromium();
});
after(async () => {
  await run?.stop();
});

const state = (page) => page.evaluate(`(() => { ${pageStateProbe} })()`);
const settled = async (page) => {
  await page.waitForFunction(() => (document.getElementById("root")?.childElementCount ?? 0) > 0);
  await page.waitForFunction(() => document.getElementById("orvexia-splash") === null, null, { timeout: 15_000 });
};

test("the page starts under the policy: splash first, then the root, and not one refused resource", async () => {
  const view = await run.open();
  const { page, response } = view;
  // Straight after the load the splash usually still covers the window.
  await view.screenshot("splash");
  await settled(page);
  const splash = await view.splashLog();
  assert.deepEqual(
    splash.map((e) => [e.event, e.className]),
    [
      ["shown", "orvexia-splash"],
      ["class", "orvexia-splash orvexia-splash--out"],
      ["removed", undefined],
    ],
  );
  assert.ok(splash[2].at - splash[1].at >= 300, "the fade lasts its 360 ms");
  await view.screenshot("start-dark-bg");

  await page.evaluate(() => console.warn("[orvexia-e2e] console probe"));
  assert.ok(view.consoleMessages.some((l) => l.includes("[orvexia-e2e] console probe")));
  assert.deepEqual(refusedMessages(view.consoleMessages), []);
  assert.deepEqual(await page.evaluate(`(() => { ${splashStyleProbe} })()`), {
    name: "orvexia-splash-spin",
    duration: "0.75s",
    width: "32px",
  });
  const shown = await state(page);
  assert.equal(shown.lang, "bg");
  assert.equal(shown.bodyClass, "");
  assert.match(shown.rootClass, /\borvexia-veyra\b/);
  // A first start: the terms, and nothing else yet.
  assert.equal(shown.terms, true);
  assert.equal(shown.titleBar, false);
  assert.equal(shown.heading, "Условия за ползване");

  // The policy is the agent's: a style nonce, and a hash for every script sent.
  const policy = response.headers()["content-security-policy"];
  assert.match(policy, /style-src [^;]*'nonce-\d+'/);
  assert.match(policy, /frame-src 'none'/);
  const scripts = await page.evaluate(() => [...document.querySelectorAll("script[src]")].map((s) => s.src));
  assert.ok(scripts.length > 0);
  for (const src of scripts) {
    const bytes = Buffer.from(await (await page.request.get(src)).body());
    const hash = `'sha256-${crypto.createHash("sha256").update(bytes).digest("base64")}'`;
    assert.ok(policy.includes(hash), `${src} hash ${hash} not in ${policy}`);
  }

  // The start-up calls reached the injected door, as JSON.
  const calls = (await view.calls()).filter((c) => c.kind === "invoke").map((c) => [c.name, c.args]);
  assert.deepEqual(calls, [
    ["set_minimize_to_tray", { enabled: true }],
    ["set_usb_monitor_enabled", { enabled: true }],
    ["set_autostart_enabled", { enabled: false, startInTrayOnLogin: false }],
  ]);
  assert.equal(await page.evaluate(() => localStorage.getItem("orvexia_autostart_migrated_v13")), "1");
  await view.context.close();
});

test("language and theme follow storage, and the theme 'system' follows the colour scheme", async () => {
  const view = await run.open({ storage: { orvexia_lang: "en", orvexia_theme: "light" } });
  const { page } = view;
  await view.screenshot("splash-light");
  await settled(page);
  assert.equal((await view.splashLog())[0].className, "orvexia-splash orvexia-splash--light");
  const shown = await state(page);
  assert.equal(shown.lang, "en");
  assert.equal(shown.bodyClass, "theme-light");
  assert.equal(shown.heading, "Terms of use");
  await view.screenshot("start-light-en");

  // The acceptance is stored: after a reload the title bar and the activation
  // screen come at once, still light and in English.
  await page.getByRole("checkbox").check();
  await page.getByRole("button", { name: "Continue" }).click();
  await page.waitForSelector("[data-testid=title-bar]");
  await page.reload();
  await settled(page);
  const again = await state(page);
  assert.deepEqual([again.terms, again.titleBar, again.activation], [false, true, true]);
  assert.deepEqual([again.bodyClass, again.lang], ["theme-light", "en"]);
  await view.context.close();

  const system = await run.open({ storage: { orvexia_theme: "system" }, colorScheme: "light" });
  await settled(system.page);
  assert.equal((await state(system.page)).bodyClass, "theme-light");
  await system.page.emulateMedia({ colorScheme: "dark" });
  await system.page.waitForFunction(() => document.body.className === "");
  assert.deepEqual(refusedMessages([...view.consoleMessages, ...system.consoleMessages]), []);
  await system.context.close();
});

// Each start loads the table of the language it shows and not the other, and
// asks for it as the start page is read, beside the main script.
test("each start fetches its own language's table, beside the main script", async () => {
  for (const [stored, shows, other] of [[null, "bg", "en"], ["en", "en", "bg"], ["fr", "bg", "en"]]) {
    const view = await run.open({ storage: stored === null ? {} : { orvexia_lang: stored } });
    const { page } = view;
    await settled(page);
    const loads = await page.evaluate(() =>
      performance.getEntriesByType("resource").map((e) => ({ name: new URL(e.name).pathname, start: e.startTime, end: e.responseEnd })),
    );
    const where = `${stored}: ${JSON.stringify(loads)}`;
    const main = loads.find((l) => /^\/assets\/index-[^/]+\.js$/.test(l.name));
    const table = loads.filter((l) => l.name.startsWith(`/assets/texts.${shows}-`));
    assert.ok(main, where);
    assert.equal(table.length, 1, where);
    assert.ok(table[0].start < main.end, `the table is asked for before the main script has come: ${where}`);
    assert.equal(loads.filter((l) => l.name.startsWith(`/assets/texts.${other}-`)).length, 0, where);
    assert.equal((await state(page)).lang, shows);
    assert.deepEqual(refusedMessages(view.consoleMessages), []);
    await view.context.close();
  }
});

test("at the minimum window size the activation screen and the shell still fit", async () => {
  const overflows = (page) => page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
  const storage = { orvexia_lang: "en", orvexia_eula_accepted_v1: "1" };
  const first = await run.open({ width: 900, height: 520, storage });
  await settled(first.page);
  assert.equal((await state(first.page)).activation, true);
  assert.equal(await overflows(first.page), false);
  await first.screenshot("activation-900x520");
  await first.context.close();

  const view = await run.open({
    width: 900,
    height: 520,
    storage: { ...storage, activation_token: "dev-e2e" },
    portal: enrolledDevicePortal(),
  });
  await settled(view.page);
  await view.page.locator(".orvexia-app-shell").waitFor();
  assert.equal((await state(view.page)).layout, "rail");
  assert.equal(await overflows(view.page), false);
  await view.screenshot("start-900x520");
  await view.context.close();
});
