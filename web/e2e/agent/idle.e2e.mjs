// An enrolled window at rest in the real agent: its status mark pulses when the
// state is reached and then stops, so that nothing is left animating on the
// dashboard or on Signals (an endless animation keeps the web view drawing a
// frame every display refresh for as long as the window is open).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startAgent, waitFor } from "./harness.mjs";

let app;
before(async () => {
  app = await startAgent();
});
after(async () => {
  await app?.stop();
});

// Every animation of the document that is still playing, named by its element.
const playingProbe = `
  return document.getAnimations()
    .filter((a) => a.playState === "running" || a.playState === "pending")
    .map((a) => {
      const target = a.effect && a.effect.target;
      const iterations = a.effect ? a.effect.getTiming().iterations : null;
      return {
        name: a.animationName || a.id || "",
        iterations: iterations === Infinity ? "infinite" : iterations,
        target: target ? target.tagName.toLowerCase() + "." + String(target.getAttribute("class") || "").split(/\\s+/).join(".") : "",
      };
    });
`;

// The header's mark in the protected state and the animations on it.
const markProbe = `
  const mark = document.querySelector("[data-testid=status-header] [data-mark=pulse]");
  if (!mark) return null;
  return mark.getAnimations({ subtree: true }).map((a) => ({
    state: a.playState,
    iterations: a.effect.getTiming().iterations === Infinity ? "infinite" : a.effect.getTiming().iterations,
  }));
`;

// The header's mark pulses, three times.
async function markPulses(what) {
  const pulses = await waitFor(`the header's pulsing mark on ${what}`, async () => {
    const animations = await app.run(markProbe);
    return animations && animations.length > 0 && animations;
  }, 30000, 100);
  assert.deepEqual(pulses, [{ state: "running", iterations: 3 }], `the mark's pulses on ${what}`);
}

// Then, the pulses and the page's entry over, nothing plays; fails with what
// still does.
async function atRest(what) {
  let playing = [];
  try {
    await waitFor(`the animations on ${what} to end`, async () => (playing = await app.run(playingProbe)).length === 0, 20000, 250);
  } catch {
    assert.deepEqual(playing, [], `still playing on ${what}`);
  }
}

const feedReads = () => app.portal.requests().filter((r) => r.route === "logs").length;

test("the enrolled dashboard and Signals pulse their mark, then nothing animates", async () => {
  await app.enrol("e2e-idle");
  await waitFor(
    "the protected state",
    () => app.run(`return document.querySelector("[data-testid=status-header]")?.dataset.status === "protected";`),
    60000,
    100,
  );
  await markPulses("the dashboard");
  await atRest("the dashboard");
  await app.screenshot("idle-dashboard-dark-bg");

  await app.goTo("logs");
  await markPulses("Signals");
  await waitFor("the portal's signals", () => app.run(`return Number(document.querySelector("[data-testid=signal-list]")?.dataset.rows ?? 0) > 0;`), 40000);
  await atRest("Signals");
  // The feed's next delivery (every 25 s) renders the list and the header
  // again with the same state: nothing starts over.
  const reads = feedReads();
  await waitFor("the feed's next read", () => feedReads() > reads, 40000, 250);
  await new Promise((r) => setTimeout(r, 1000));
  assert.deepEqual(await app.run(playingProbe), [], "playing after the feed's delivery");
  await app.screenshot("idle-signals-dark-bg");
});
