// The Signals range panel in the real agent, whose engine draws its own date
// fields and selects: at every window width the agent allows, the sidebar
// compact and wide, each field, select and button shows its whole text, and
// the panel keeps its height whichever range is chosen, in both languages and
// themes.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { signalFiltersProbe } from "../probes.mjs";
import { startAgent, waitFor } from "./harness.mjs";

let app;
before(async () => {
  app = await startAgent();
});
after(async () => {
  await app?.stop();
});

const filters = () => app.run(signalFiltersProbe);

// No animation running to an end (the sidebar's width, a view's entry) and the
// panel's box the same over two looks a few frames apart; then the probe, once
// (it lays the panel out again as it measures).
const panelBox = `
  const panel = document.querySelector("[data-screen=logs] input[type=date]")?.closest("label")?.parentElement?.parentElement;
  const moving = document.getAnimations().some((a) => a.playState === "running" && a.effect?.getTiming().iterations !== Infinity);
  return panel && !moving ? JSON.stringify(panel.getBoundingClientRect()) : null;`;
const settled = async () => {
  await waitFor("the panel at rest", async () => {
    const a = await app.run(panelBox);
    await new Promise((r) => setTimeout(r, 150));
    return a !== null && a === (await app.run(panelBox));
  });
  return filters();
};

// Sets a date field as a user's edit does (React hears the input event).
const editFromDate = () =>
  app.run(`
    const [from, to] = document.querySelectorAll("[data-screen=logs] input[type=date]");
    const value = new Date(Date.parse(to.value) - 3 * 86400000).toISOString().slice(0, 10);
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(from, value);
    from.dispatchEvent(new Event("input", { bubbles: true }));`);

test("the range panel shows every control whole and keeps its height across ranges at every window width", async () => {
  await app.enrol("e2e-signal-filters", { lang: "bg" });
  for (const look of [
    { lang: "bg", theme: "dark", name: "dark-bg" },
    { lang: "en", theme: "light", name: "light-en" },
  ]) {
    await app.run(
      `localStorage.setItem("orvexia_lang", arguments[0]); localStorage.setItem("orvexia_theme", arguments[1]);
       localStorage.setItem("orvexia-sidebar-collapsed", "1");`,
      look.lang,
      look.theme,
    );
    await app.driver.post("/refresh", {});
    await waitFor("the shell", () => app.run(`return document.querySelector("[data-page]") !== null;`), 30000);
    // The window cannot be made narrower than 900 px; the screen is 1600 px wide.
    for (const width of [900, 1000, 1024, 1280, 1440, 1600]) {
      await app.driver.post("/window/rect", { width, height: 800 });
      for (const expanded of width >= 1024 ? [false, true] : [false]) {
        await waitFor("the sidebar", async () => {
          const state = await app.run(`return document.querySelector("nav button[aria-expanded]")?.getAttribute("aria-expanded") ?? null;`);
          if (state === null || state === String(expanded)) return true;
          await app.run(`document.querySelector("nav button[aria-expanded]").click();`);
          return false;
        });
        // Opened afresh: the engine's first layout of the page is the one
        // that was off.
        await app.goTo("dashboard");
        await app.goTo("logs");
        await waitFor("the portal's signals", () => app.run(`return document.querySelectorAll("[data-signal-row]").length > 0;`), 40000);
        const where = `${look.name} at ${width} px${expanded ? ", sidebar wide" : ""}`;
        const first = await settled();
        const heights = [];
        const choices = await app.run(`return document.querySelectorAll("[data-screen=logs] fieldset button").length;`);
        for (let i = 0; i < choices; i++) {
          await app.run(`document.querySelectorAll("[data-screen=logs] fieldset button")[arguments[0]].click();`, i);
          heights.push((await settled()).heights);
        }
        await editFromDate();
        heights.push((await settled()).heights);
        // Heights as panel/row, at the start and after each range.
        assert.deepEqual(
          { clipped: first.clipped, heights: [first.heights, ...heights] },
          { clipped: [], heights: [first.heights, ...heights.map(() => first.heights)] },
          where,
        );
        await app.run(`[...document.querySelectorAll("[data-screen=logs] fieldset button")].at(-1).click();`);
        if ([900, 1280].includes(width)) {
          await settled();
          await app.screenshot(`signals-filters-${width}${expanded ? "-wide" : ""}-${look.name}`);
        }
      }
    }
  }
});
