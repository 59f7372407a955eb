// The Signals range panel in the real agent, whose engine draws its own date
// fields and selects: from the narrowest window up, the sidebar compact and
// wide, each field, select and button shows its whole text, in both languages
// and themes, and the panel keeps its height whichever range is chosen.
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

// No animation running that moves the panel (the sidebar's width, the view's
// entry, a hover fade in it; the status mark's pulses do not) and the panel's
// box the same over two looks a few frames apart; then the probe, once (it
// lays the panel out again as it measures).
const panelBox = `
  const panel = document.querySelector("[data-screen=logs] input[type=date]")?.closest("label")?.parentElement?.parentElement;
  const moves = (t) => !!t && (t.contains(panel) || panel.contains(t) || t.closest("nav") !== null);
  const moving = !!panel && document.getAnimations().some((a) =>
    a.playState === "running" && a.effect?.getTiming().iterations !== Infinity && moves(a.effect.target));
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

// The window cannot be made narrower than 900 px (the rail); 1,024 px with the
// sidebar wide leaves the page its least room; 1,280 px is the window's own
// width. The ranges are gone through in Bulgarian, whose texts are the longer.
const k_dark_bg = { lang: "bg", theme: "dark", name: "dark-bg", ranges: true };
const k_light_en = { lang: "en", theme: "light", name: "light-en", ranges: false };
const k_views = [
  [k_dark_bg, [[900], [1024, "wide"], [1280], [1280, "wide"], [1440, "wide"]]],
  [k_light_en, [[900], [1280], [1280, "wide"]]],
];

test("the range panel shows every control whole and keeps its height across ranges at the window's widths", async () => {
  await app.enrol("e2e-signal-filters", { lang: "bg" });
  for (const [look, sizes] of k_views) {
    await app.run(
      `localStorage.setItem("orvexia_lang", arguments[0]); localStorage.setItem("orvexia_theme", arguments[1]);
       localStorage.setItem("orvexia-sidebar-collapsed", "1");`,
      look.lang,
      look.theme,
    );
    await app.driver.post("/refresh", {});
    await waitFor("the shell", () => app.run(`return document.querySelector("[data-page]") !== null;`), 30000);
    for (const [width, wide] of sizes) {
      await app.driver.post("/window/rect", { width, height: 800 });
      await waitFor("the sidebar", async () => {
        const state = await app.run(`return document.querySelector("nav button[aria-expanded]")?.getAttribute("aria-expanded") ?? null;`);
        if (state === null || state === String(wide === "wide")) return true;
        await app.run(`document.querySelector("nav button[aria-expanded]").click();`);
        return false;
      });
      // Opened afresh: the engine's first layout of the page is the one
      // that was off.
      await app.goTo("dashboard");
      await app.goTo("logs");
      await waitFor("the portal's signals", () => app.run(`return document.querySelectorAll("[data-signal-row]").length > 0;`), 40000);
      const where = `${look.name} at ${width} px${wide ? ", sidebar wide" : ""}`;
      const first = await settled();
      const heights = [];
      if (look.ranges) {
        const choices = await app.run(`return document.querySelectorAll("[data-screen=logs] fieldset button").length;`);
        for (let i = 0; i < choices; i++) {
          await app.run(`document.querySelectorAll("[data-screen=logs] fieldset button")[arguments[0]].click();`, i);
          heights.push((await settled()).heights);
        }
        await editFromDate();
        heights.push((await settled()).heights);
        await app.run(`[...document.querySelectorAll("[data-screen=logs] fieldset button")].at(-1).click();`);
      }
      // Heights as panel/row, at the start and after each range.
      assert.deepEqual(
        { clipped: first.clipped, heights: [first.heights, ...heights] },
        { clipped: [], heights: [first.heights, ...heights.map(() => first.heights)] },
        where,
      );
      // The window's own width with the sidebar wide in both looks, the rail
      // in Bulgarian (the window's own width compact is shot in signals.e2e).
      if ((width === 1280 && wide) || (width === 900 && look.ranges)) {
        await settled();
        await app.screenshot(`signals-filters-${width}${wide ? "-wide" : ""}-${look.name}`);
      }
    }
  }
});
