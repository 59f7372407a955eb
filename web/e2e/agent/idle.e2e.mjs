// An enrolled window at rest in the real agent: its status mark pulses when the
// state is reached and then stops, so that nothing is left animating on the
// dashboard or on Signals (an endless animation keeps the web view drawing a
// frame every display refresh for as long as the window is open).
import { execFileSync } from "node:child_process";
import fs from "node:fs";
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

// The page's web process: the one of that name among the agent's descendants.
function webProcess() {
  const pids = [app.driver.child.pid];
  for (let i = 0; i < pids.length; i++) {
    for (const task of fs.readdirSync(`/proc/${pids[i]}/task`)) {
      const children = fs.readFileSync(`/proc/${pids[i]}/task/${task}/children`, "utf8").trim();
      if (children) pids.push(...children.split(/\s+/).map(Number));
    }
  }
  const web = pids.filter((pid) => fs.readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces"));
  assert.equal(web.length, 1, "one web process");
  return web[0];
}
const tickMs = 1000 / Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
// CPU time of a process, all its threads, those that ended included.
const cpuMs = (pid) => {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) * tickMs;
};

// What the web process spends to show one changed line of text on the resting
// page (the kind of change a relative time's tick makes), the least of three.
async function changedLineCostMs() {
  const web = webProcess();
  const costs = [];
  for (let i = 0; i < 3; i++) {
    const before = cpuMs(web);
    await app.runAsync(
      `const done = arguments[arguments.length - 1];
       const line = document.getElementById("status-header-brand");
       line.textContent = line.textContent.endsWith(".") ? line.textContent.slice(0, -1) : line.textContent + ".";
       requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 1000)));`,
    );
    costs.push(cpuMs(web) - before);
  }
  return Math.min(...costs);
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
  // Drawn where it changed: composited through a software GL, the same change
  // cost the web process 100-200 ms.
  const cost = await changedLineCostMs();
  console.log(`[e2e] a changed line cost the web process ${cost} ms`);
  assert.ok(cost < 50, `a changed line cost the web process ${cost} ms`);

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
