// The terms, the title bar and the shell in Chromium at the window widths the
// layout switches at, in both languages and themes, with a screenshot of each.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { atRest, enrolledDevicePortal, k_every_look, showPage, startChromium } from "./harness.mjs";
import { refusedMessages } from "../probes.mjs";

let run;
before(async () => {
  run = await startChromium();
});
after(async () => {
  await run?.stop();
});

const k_looks = [
  { name: "dark-bg", lang: "bg", theme: "dark" },
  { name: "light-en", lang: "en", theme: "light" },
];

// Hover looks fade in over 150 ms.
const hover = async (locator) => {
  await locator.hover();
  await locator.page().waitForTimeout(250);
};

const ready = async (page) => {
  await page.waitForFunction(() => (document.getElementById("root")?.childElementCount ?? 0) > 0);
  await page.waitForFunction(() => document.getElementById("orvexia-splash") === null, null, { timeout: 15_000 });
  await atRest(page);
};

// An enrolled device that is well, behind accepted terms.
async function openShell({ width, height = 800, lang = "en", theme = "dark", collapsed, beforeLoad } = {}) {
  const storage = {
    orvexia_eula_accepted_v1: "1",
    orvexia_lang: lang,
    orvexia_theme: theme,
    activation_token: "dev-e2e",
    orvexia_enrolled_hostname: "WS-01",
  };
  if (collapsed !== undefined) storage["orvexia-sidebar-collapsed"] = collapsed ? "1" : "0";
  const view = await run.open({ width, height, storage, portal: enrolledDevicePortal(), beforeLoad });
  await view.page.locator("[data-testid=status-header][data-status=protected]").waitFor({ timeout: 15_000 });
  await ready(view.page);
  return view;
}

// Where the parts of the window are and how large.
const geometry = (page) =>
  page.evaluate(() => {
    const box = (el) => {
      if (!el) return null;
      const r = el.getBoundingClientRect();
      return { x: Math.round(r.x), y: Math.round(r.y), w: Math.round(r.width), h: Math.round(r.height) };
    };
    const shell = document.querySelector(".orvexia-app-shell");
    const nav = document.querySelector("nav");
    return {
      layout: shell?.getAttribute("data-layout"),
      shell: box(shell),
      titleBar: box(document.querySelector("[data-testid=title-bar]")),
      nav: box(nav),
      navPosition: nav ? getComputedStyle(nav).position : null,
      navButtons: nav ? [...nav.querySelectorAll("button")].map(box) : [],
      windowButtons: [...document.querySelectorAll("[data-testid=title-bar] button")].map(box),
      content: box(document.querySelector("[data-page]")),
      scroll: box(document.querySelector("[data-testid=shell-scroll]")),
      overflowX: document.documentElement.scrollWidth > window.innerWidth,
      innerWidth: window.innerWidth,
    };
  });

test("the terms dialog on a first start, alone in the window, in both languages and themes", async () => {
  for (const look of k_looks) {
    for (const width of [1280, 600]) {
      const view = await run.open({ width, storage: { orvexia_lang: look.lang, orvexia_theme: look.theme } });
      await ready(view.page);
      const dialog = view.page.getByRole("dialog");
      assert.equal(await view.page.locator("[data-testid=title-bar]").count(), 0);
      const box = await dialog.boundingBox();
      assert.ok(box.width <= 512 && box.height <= 800 * 0.9, JSON.stringify(box));
      assert.ok(await view.page.getByRole("button", { name: look.lang === "en" ? "Continue" : "Продължи" }).isDisabled());
      await view.screenshot(`terms-${width}-${look.name}`);
      if (width === 1280) {
        await view.page.getByRole("checkbox").check();
        await view.screenshot(`terms-${width}-${look.name}-ticked`);
        await view.page.getByRole("button", { name: look.lang === "en" ? "Continue" : "Продължи" }).click();
        await view.page.waitForSelector("[data-testid=title-bar]");
        await ready(view.page);
        assert.equal(await view.page.evaluate(() => localStorage.getItem("orvexia_eula_accepted_v1")), "1");
        const sent = (await view.calls()).filter((c) => c.name === "set_autostart_enabled").map((c) => c.args);
        // Once by the settings' one-time reset, once by the acceptance.
        assert.deepEqual(sent, [
          { enabled: false, startInTrayOnLogin: false },
          { enabled: false, startInTrayOnLogin: false },
        ]);
      }
      assert.deepEqual(refusedMessages(view.consoleMessages), []);
      await view.context.close();
    }
  }
});

test("the layout at 600, 1000, 1024 and 1280 px: bottom bar, rail, sidebar", async () => {
  for (const look of k_looks) {
    for (const width of [600, 1000, 1024, 1280]) {
      const view = await openShell({ width, lang: look.lang, theme: look.theme, collapsed: false });
      const g = await geometry(view.page);
      const where = `${width} ${look.name}: ${JSON.stringify(g)}`;
      assert.equal(g.overflowX, false, where);
      assert.equal(g.shell.w, width, where);
      // The title bar: 2.75rem, 3rem from 640 px; its buttons 2.25rem and 2.5rem.
      const bar = width < 640 ? 44 : 48;
      assert.equal(g.titleBar.h, bar, where);
      assert.equal(g.windowButtons.length, 3, where);
      for (const b of g.windowButtons) assert.deepEqual([b.w, b.h], width < 640 ? [36, 36] : [40, 40], where);
      assert.equal(g.windowButtons.at(-1).x + g.windowButtons.at(-1).w <= width, true, where);

      if (width === 600) {
        assert.equal(g.layout, "bottom", where);
        assert.equal(g.navPosition, "fixed", where);
        assert.equal(g.nav.y + g.nav.h, 800, where);
        assert.equal(g.nav.w, width, where);
        assert.ok(g.nav.h >= 56, where);
        assert.equal(g.navButtons.length, 3, where);
        for (const b of g.navButtons) assert.ok(b.w >= 44 && b.h >= 44, where);
        // The content clears the bar.
        const clearance = await view.page.evaluate(
          () => getComputedStyle(document.querySelector("[data-testid=shell-scroll]")).paddingBottom,
        );
        assert.equal(clearance, "68px", where);
      } else if (width === 1000) {
        assert.equal(g.layout, "rail", where);
        assert.equal(g.nav.w, 72, where);
        assert.equal(g.navButtons.length, 7, where);
        for (const b of g.navButtons) assert.deepEqual([b.w, b.h], [44, 44], where);
      } else {
        assert.equal(g.layout, "sidebar", where);
        assert.equal(g.nav.w, 304, where);
        assert.equal(g.navButtons.length, 8, where);
      }
      // The page's column is at most 90rem and centred in what is left.
      assert.ok(g.content.w <= 1440, where);
      await view.screenshot(`shell-${width}-${look.name}`);
      assert.deepEqual(refusedMessages(view.consoleMessages), []);
      await view.context.close();
    }
  }
});

test("the sidebar collapses and expands with its transition, and the next start keeps the choice", async () => {
  for (const look of k_looks) {
    const view = await openShell({ width: 1280, lang: look.lang, theme: look.theme });
    const { page } = view;
    // No stored choice: collapsed.
    assert.equal((await geometry(page)).nav.w, 72);
    await view.screenshot(`shell-1280-${look.name}-collapsed`);
    const expand = look.lang === "en" ? "Expand menu" : "Разшири менюто";
    const collapse = look.lang === "en" ? "Collapse menu" : "Свий менюто";
    await page.getByRole("button", { name: expand }).click();
    assert.equal(await page.evaluate(() => localStorage.getItem("orvexia-sidebar-collapsed")), "0");
    // The width changes over 300 ms.
    const transition = await page.evaluate(() => {
      const style = getComputedStyle(document.querySelector("nav"));
      return [style.transitionProperty, style.transitionDuration];
    });
    assert.deepEqual(transition, ["width", "0.3s"]);
    await page.waitForFunction(() => document.querySelector("nav").getBoundingClientRect().width === 304);
    await hover(page.getByRole("button", { name: collapse }));
    await view.screenshot(`shell-1280-${look.name}-expanded-hover`);
    await page.reload();
    await ready(page);
    assert.equal((await geometry(page)).nav.w, 304);
    await view.context.close();
  }
});

test("pages switch from the column and through the navigation event; detail views light the dashboard", async () => {
  const view = await openShell({ width: 1280, lang: "en", collapsed: false });
  const { page } = view;
  const shown = () => page.evaluate(() => document.querySelector("[data-page]").getAttribute("data-page"));
  const lit = () =>
    page.evaluate(() => [...document.querySelectorAll("nav [aria-current=page]")].map((b) => b.textContent));
  await page.getByRole("button", { name: "Signals" }).click();
  assert.equal(await shown(), "logs");
  // The Signals page shows its title only once the feed has answered (until
  // then a spinner alone, and this portal has no logs): its own screen is
  // what the switch must bring.
  await page.locator("[data-page=logs] [data-screen=logs]").waitFor();
  // React renders an update from a plain window event in a task of its own:
  // the check waits for the frame after it.
  const send = (detail) =>
    page.evaluate(async (d) => {
      window.dispatchEvent(new CustomEvent("orvexia:navigate-page", { detail: d }));
      await new Promise((r) => setTimeout(r, 50));
      await new Promise((r) => requestAnimationFrame(r));
    }, detail);
  await send({ page: "summaryNis2" });
  assert.equal(await shown(), "summaryNis2");
  assert.deepEqual(await lit(), ["Dashboard"]);
  await ready(page);
  await view.screenshot("shell-1280-detail-view");
  await send({ page: "" });
  assert.equal(await shown(), "summaryNis2");
  await send({ page: "settings" });
  assert.deepEqual(await lit(), ["Settings"]);
  await send({ page: "no-such-page" });
  assert.deepEqual(await lit(), []);
  assert.equal(await page.locator("[data-page] > *").count(), 0);

  // Each page rises into place, unless the user prefers reduced motion.
  const entry = () =>
    page.evaluate(() => {
      const style = getComputedStyle(document.querySelector("[data-page]"));
      return [style.animationName, style.animationDuration, style.animationTimingFunction];
    });
  await send({ page: "tickets" });
  assert.deepEqual(await entry(), ["orvexia-view-enter", "0.36s", "cubic-bezier(0.22, 1, 0.36, 1)"]);
  await page.emulateMedia({ reducedMotion: "reduce" });
  await send({ page: "handbook" });
  assert.equal((await entry())[0], "none");
  await view.context.close();
});

test("the title bar: drag region markers, window buttons through the door, the maximise icon following resize", async () => {
  const view = await openShell({ width: 1280, height: 800 });
  const { page } = view;
  const regions = await page.evaluate(() => {
    const area = document.querySelector("[data-orvexia-drag-region=true]");
    const region = (el) => getComputedStyle(el).getPropertyValue("-webkit-app-region") || getComputedStyle(el).getPropertyValue("app-region");
    return {
      areaClass: area.className.includes("orvexia-veyra-drag"),
      area: region(area),
      buttons: [...document.querySelectorAll("[data-testid=title-bar] button")].map((b) => [
        b.getAttribute("data-orvexia-drag-region"),
        region(b),
      ]),
      navButtons: [...document.querySelectorAll("nav button")].every(
        (b) => b.getAttribute("data-orvexia-drag-region") === "false",
      ),
    };
  });
  assert.equal(regions.areaClass, true);
  assert.equal(regions.area, "drag");
  assert.deepEqual(regions.buttons, [
    ["false", "no-drag"],
    ["false", "no-drag"],
    ["false", "no-drag"],
  ]);
  assert.equal(regions.navButtons, true);

  const middle = () =>
    page.evaluate(() => document.querySelectorAll("[data-testid=title-bar] button")[1].getAttribute("aria-label"));
  assert.equal(await middle(), "Maximize");
  await view.screenshot("titlebar-1280-normal");

  // The operating system maximises the window, then restores it: the host
  // answers from its window state, and the page hears a resize.
  const resize = async (width, height, maximized) => {
    await page.evaluate((m) => (window.__orvexiaFake.state.window.maximized = m), maximized);
    await page.setViewportSize({ width, height });
  };
  const shows = (label) =>
    page.waitForFunction(
      (l) => document.querySelectorAll("[data-testid=title-bar] button")[1].getAttribute("aria-label") === l,
      label,
    );
  await resize(1600, 1000, true);
  await shows("Restore down");
  await hover(page.locator("[data-testid=title-bar] button").nth(1));
  await view.screenshot("titlebar-maximized-restore-hover");
  await resize(1280, 800, false);
  await shows("Maximize");

  await page.getByRole("button", { name: "Minimize" }).click();
  await hover(page.getByRole("button", { name: "Close application" }));
  await view.screenshot("titlebar-close-hover");
  await page.getByRole("button", { name: "Close application" }).click();
  await page.getByRole("button", { name: "Maximize" }).click();
  await shows("Restore down");
  // A double-click on the drag area: the first press starts a move, the second
  // toggles the size, once, through the framework's drag-region toggle.
  await page.locator("[data-orvexia-drag-region=true]").dblclick({ position: { x: 400, y: 20 } });
  await shows("Maximize");
  // The window's actions, without the host's answers to state reads.
  const ops = (await view.calls()).filter((c) => c.kind === "window" && c.name !== "is-maximized").map((c) => c.name);
  assert.deepEqual(ops, ["minimize", "close", "toggle-maximize", "start-drag", "internal-toggle-maximize"]);
  await view.context.close();
});

// The release card says only what it offers: with a download it points to its
// links, without one (the portal's own link at most) it says where the new
// version comes from.
test("the portal's release card with and without its links, in every language and theme", async () => {
  const portalHomeUrl = "https://portal.orvexia-test.example/";
  const releases = [
    ["links", { latestVersion: "9.0.0", windowsUrl: "https://downloads.orvexia-test.example/orvexia-9.0.0.msi", portalHomeUrl }, 2],
    ["portal-link", { latestVersion: "9.0.0", portalHomeUrl }, 1],
    ["no-links", { latestVersion: "9.0.0" }, 0],
  ];
  for (const look of k_every_look) {
    for (const [name, release, linkCount] of releases) {
      // The release is asked for when the enrolled shell starts.
      const view = await openShell({
        width: 1024,
        lang: look.lang,
        theme: look.theme,
        beforeLoad: (page) =>
          page.route("**/agent/app-release", (route) =>
            route.fulfill({
              status: 200,
              contentType: "application/json",
              headers: { "Access-Control-Allow-Origin": run.origin },
              body: JSON.stringify(release),
            }),
          ),
      });
      const { page } = view;
      await page.locator("[data-notice=portal]").waitFor({ timeout: 15_000 });
      await ready(page);
      const card = page.locator("[data-notice=portal]");
      const text = await card.locator("p").nth(1).textContent();
      const en = look.lang === "en";
      const below = en ? /Use the links below/ : /връзките по-долу/;
      if (name === "links") {
        assert.match(text, below);
      } else {
        assert.doesNotMatch(text, below);
        assert.match(text, en ? /Get it from your organization’s IT team or portal\.$/ : /Получете я от ИТ отдела на организацията или от портала\.$/);
      }
      assert.equal(await card.getByRole("link").count(), linkCount);
      await view.screenshot(`release-card-${name}-${look.name}`);
      assert.deepEqual(refusedMessages(view.consoleMessages), []);
      await view.context.close();
    }
  }
});

// The web views fetch a module again after a failed fetch, so the notice's
// "Try again" holds: the choice made again brings the language.
test("a language whose table cannot be had: the page stays in its language and says so beside the choice, and the choice made again brings it", async () => {
  for (const look of k_every_look) {
    const en = look.lang === "en";
    const other = en ? "bg" : "en";
    const view = await openShell({ width: 1280, lang: look.lang, theme: look.theme });
    const { page } = view;
    let fetches = 0;
    await page.route(`**/assets/texts.${other}-*.js`, (route) => (fetches++ === 0 ? route.abort("connectionfailed") : route.continue()));
    await showPage(page, "settings");
    await ready(page);
    const choice = (name) => page.locator("[data-screen=settings]").getByRole("group", { name: /^(Language|Език)$/ }).getByRole("button", { name });
    const shown = en ? "English" : "Български";
    const otherName = en ? "Bulgarian" : "English";
    await choice(otherName).click();
    const alert = page.locator("[data-screen=settings] [role=alert]");
    await alert.waitFor();
    assert.equal(await alert.textContent(), en ? "The language could not be switched. Try again." : "Езикът не можа да бъде сменен. Опитайте отново.");
    assert.equal(await choice(shown).getAttribute("aria-pressed"), "true");
    assert.equal(await page.evaluate(() => document.documentElement.lang), look.lang);
    assert.equal(await page.evaluate(() => localStorage.getItem("orvexia_lang")), look.lang);
    await ready(page);
    await view.screenshot(`settings-language-failed-${look.name}`);

    await choice(otherName).click();
    await page.waitForFunction((l) => document.documentElement.lang === l, other);
    assert.equal(await alert.count(), 0);
    assert.equal(await choice(en ? "Български" : "English").getAttribute("aria-pressed"), "true");
    assert.equal(await page.evaluate(() => localStorage.getItem("orvexia_lang")), other);
    assert.equal(fetches, 2);
    await ready(page);
    await view.screenshot(`settings-language-second-try-${look.name}`);
    await view.context.close();
  }
});

test("the activation screen's corner says so too, above its switches", async () => {
  for (const look of k_every_look) {
    const en = look.lang === "en";
    const view = await run.open({
      width: 1280,
      colorScheme: look.theme,
      storage: { orvexia_eula_accepted_v1: "1", orvexia_lang: look.lang, orvexia_theme: look.theme },
    });
    const { page } = view;
    await page.route(`**/assets/texts.${en ? "bg" : "en"}-*.js`, (route) => route.abort("connectionfailed"));
    const corner = page.getByTestId("corner-switches");
    await corner.waitFor({ timeout: 15_000 });
    await ready(page);
    const switches = await corner.getByRole("button").evaluateAll((buttons) => buttons.map((b) => JSON.stringify(b.getBoundingClientRect())));
    await corner.getByRole("button", { name: en ? "Language" : "Език" }).click();
    const alert = corner.getByRole("alert");
    await alert.waitFor();
    assert.equal(await alert.textContent(), en ? "The language could not be switched. Try again." : "Езикът не можа да бъде сменен. Опитайте отново.");
    // The switches stay where they were.
    assert.deepEqual(await corner.getByRole("button").evaluateAll((buttons) => buttons.map((b) => JSON.stringify(b.getBoundingClientRect()))), switches);
    const box = await alert.boundingBox();
    assert.ok(box.x >= 0 && box.x + box.width <= 1280, JSON.stringify(box));
    await ready(page);
    await view.screenshot(`activation-language-failed-${look.name}`);
    await view.context.close();
  }
});
