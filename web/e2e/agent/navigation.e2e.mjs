// Page changes in the real agent: whichever page was scrolled down, the page
// opened from the navigation stands at its top once the window is at rest.
// This engine drops a smooth scroll whose position is clamped by a change of
// the page's height, and a newly shown page changes height as it settles (its
// code arriving, its list's rows measured), so Signals used to open at its
// bottom.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startAgent, waitFor } from "./harness.mjs";

let app;
before(async () => {
  app = await startAgent();
  await app.run(`localStorage.setItem("orvexia_theme", "light");`);
  await app.enrol("e2e-navigation", { lang: "en" });
  // The posture checks make Security Health the long page to leave from.
  await app.goTo("security");
  await waitFor(
    "the checks' answers",
    () => app.run(`return /Last checked: \\S/.test(document.querySelector("[data-screen=security]")?.textContent ?? "");`),
    60000,
    250,
  );
});
after(async () => {
  await app?.stop();
});

const k_labels = { security: "Security Health", logs: "Signals", tickets: "Tickets", settings: "Settings", handbook: "NIS2 handbook" };

// Shown, its code loaded, and its scroll position unchanged for 20 frames.
const atRest = (page) =>
  waitFor(`the ${page} page at rest`, () =>
    app.runAsync(
      `const done = arguments[arguments.length - 1];
       const area = document.querySelector("[data-testid=shell-scroll]");
       const shown = () => document.querySelector('[data-page="' + arguments[0] + '"] [data-screen]') !== null &&
         document.querySelector("[data-testid=page-loading]") === null;
       let last = area.scrollTop, still = 0;
       const step = () => {
         if (!shown()) return done(null);
         still = area.scrollTop === last ? still + 1 : 0;
         last = area.scrollTop;
         if (still >= 20) return done({ top: area.scrollTop, max: area.scrollHeight - area.clientHeight });
         requestAnimationFrame(step);
       };
       requestAnimationFrame(step);`,
      page,
    ),
  20000,
  50,
  );

// Leaves `from` scrolled to `offset` (its bottom when larger) for `to`, through
// a click on the navigation button as a user does it; `onFirstScroll` runs in
// the page at the new page's first scroll event.
async function openFromScrolled(from, to, offset, onFirstScroll = "") {
  await app.goTo(from);
  const { max } = await atRest(from);
  await app.run(`document.querySelector("[data-testid=shell-scroll]").scrollTop = arguments[0];`, offset);
  await app.run(
    `const area = document.querySelector("[data-testid=shell-scroll]");
     const onScroll = () => {
       const page = document.querySelector('[data-page="' + arguments[0] + '"]');
       if (!page) return;
       area.removeEventListener("scroll", onScroll);
       ${onFirstScroll}
     };
     area.addEventListener("scroll", onScroll);`,
    to,
  );
  const button = await app.run(`return document.querySelector('nav button[aria-label="' + arguments[0] + '"]');`, k_labels[to]);
  await app.driver.post(`/element/${Object.values(button)[0]}/click`, {});
  return { left: Math.min(offset, max), ...(await atRest(to)) };
}

test("every page opened from a scrolled page stands at its top", async () => {
  const cases = [
    ["security", "logs", 99999],
    ["security", "logs", 1200],
    ["logs", "security", 99999],
    ["security", "tickets", 99999],
    ["security", "settings", 99999],
    ["logs", "handbook", 99999],
    ["settings", "logs", 99999],
  ];
  // Twice over: whether the drop happens depends on frame timing.
  for (let round = 0; round < 2; round++) {
    for (const [from, to, offset] of cases) {
      const shown = await openFromScrolled(from, to, offset);
      assert.ok(shown.left > 0, `${from} was not scrolled`);
      assert.equal(shown.top, 0, `${from} at ${shown.left} -> ${to}: ${JSON.stringify(shown)}`);
    }
  }
  await app.screenshot("navigation-signals-top-light-en");
});

// The page's height changes just as it sets off upwards from its bottom: here
// its bottom padding goes, standing in for a row measured a little smaller
// than its estimate.
test("a page whose height changes as the scroll back up sets off still ends at its top", async () => {
  for (const to of ["logs", "settings"]) {
    const shown = await openFromScrolled("security", to, 99999, `page.style.paddingBottom = "0px";`);
    assert.equal(shown.top, 0, `${to}: ${JSON.stringify(shown)}`);
  }
});
