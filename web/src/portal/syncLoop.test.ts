import { beforeEach, describe, expect, it, vi } from "vitest";
import { portalReply, transportError, type FakeNative, type PortalHandler } from "../testing/fakeNative";
import { installFake } from "../testing/render";
import { seedStorage } from "../testing/storage";
import { startFakeClock } from "../testing/clock";
import "./deviceBinding";
import { k_activation_lost_event } from "./enrollment";
import { forgetSilentSyncReuse } from "./runPortalSync";
import { newSyncLoopMemory, nextSyncDelay, portalSyncLoop, type SyncLoopMemory } from "./syncLoop";
import type { SyncOutcome } from "./syncReply";

const syncUrl = "https://www.orvexia-portal.example/api/agent/sync";
const ok = () => portalReply(200, { ok: true });
const refused = () => portalReply(403, { error: "device disabled" });
const timedOut: PortalHandler = () => Promise.reject(transportError("timeout", syncUrl));
const sendingFailed: PortalHandler = () => Promise.reject(`request failed: error sending request for url (${syncUrl})`);
const emptyGateway = () => portalReply(503, "");
const notFound = () => portalReply(404, { error: "unknown device" });

// The portal answers the loop's attempts in turn; the last answer repeats.
function portalAnswering(...answers: PortalHandler[]): PortalHandler {
  let next = 0;
  return (request) => answers[Math.min(next++, answers.length - 1)](request);
}

interface Run {
  fake: FakeNative;
  memory: SyncLoopMemory;
  folded: SyncOutcome[];
  notified: string[];
  successes: number;
  stop: () => void;
  // Seconds since the start at which each sync request went out.
  attemptTimes: () => number[];
}

function startLoop(portal: PortalHandler, memory: SyncLoopMemory = newSyncLoopMemory(), fake?: FakeNative): Run {
  const start = Date.now();
  const used = fake ?? installFake({ portal });
  if (fake) fake.setPortal(portal);
  const run: Run = {
    fake: used,
    memory,
    folded: [],
    notified: [],
    successes: 0,
    stop: () => {},
    attemptTimes: () => used.calls.filter((c) => c.name === "sync_agent").map((c) => (c.at - start) / 1000),
  };
  run.stop = portalSyncLoop(memory, {
    fold: (o) => run.folded.push(o),
    onSuccess: () => run.successes++,
    notify: (body) => run.notified.push(body),
    texts: { reconnected: "back", disconnected: "lost" },
  });
  return run;
}

const seconds = (s: number) => vi.advanceTimersByTimeAsync(s * 1000);

beforeEach(() => {
  // Before the clock is faked: jsdom tells other windows of a storage write on a timer.
  seedStorage({ activation_token: "dev-1" });
  startFakeClock();
  forgetSilentSyncReuse();
});

describe("the sync loop's schedule", () => {
  it("waits 20, 40, 60, 120 and 120 s after five real failures, and 180 s after the success that follows", async () => {
    const run = startLoop(portalAnswering(refused, refused, refused, refused, refused, ok));
    await seconds(1000);
    expect(run.attemptTimes()).toEqual([0, 20, 60, 120, 240, 360, 540, 720, 900]);
    expect(run.successes).toBe(4);
    expect(run.memory).toEqual({ failures: 0, connected: true });
    run.stop();
  });

  it("counts no passing failure: 10 s while none preceded, and the count stays", async () => {
    const run = startLoop(portalAnswering(timedOut, sendingFailed, refused, timedOut, timedOut, ok));
    await seconds(200);
    // 0 and 10: passing, count 0; 20: real, count 1; then passing failures keep the 20 s wait.
    expect(run.attemptTimes().slice(0, 6)).toEqual([0, 10, 20, 40, 60, 80]);
    expect(run.folded.slice(0, 2).map((o) => !o.ok && o.kind)).toEqual(["timeout", "offline"]);
    run.stop();
  });

  it("counts a 503 with an empty body as a real failure: 20 s after the first", async () => {
    const run = startLoop(portalAnswering(emptyGateway, ok));
    await seconds(25);
    expect(run.attemptTimes()).toEqual([0, 20]);
    expect(run.memory.connected).toBe(true);
    expect(run.notified).toEqual(["lost", "back"]);
    run.stop();
  });

  it("never waits more than 180 s, and the count stops at 20", async () => {
    const memory: SyncLoopMemory = { failures: 20, connected: false };
    const run = startLoop(refused, memory);
    await seconds(1);
    expect(memory.failures).toBe(20);
    const failure: SyncOutcome = { ok: false, status: 403, error: "x", technical: "x" };
    expect([0, 1, 2, 3, 4, 5, 20].map((n) => nextSyncDelay(failure, n))).toEqual([
      10_000, 20_000, 40_000, 60_000, 120_000, 120_000, 120_000,
    ]);
    run.stop();
  });
});

describe("the sync loop's notifications", () => {
  it("tells of a lost connection once and of its return once; passing failures tell nothing", async () => {
    const run = startLoop(portalAnswering(timedOut, refused, refused, ok, ok));
    await seconds(5);
    expect(run.notified).toEqual([]);
    await seconds(5);
    expect(run.notified).toEqual(["lost"]);
    await seconds(20);
    expect(run.notified).toEqual(["lost"]);
    await seconds(40);
    expect(run.attemptTimes()).toEqual([0, 10, 30, 70]);
    expect(run.notified).toEqual(["lost", "back"]);
    await seconds(180);
    expect(run.notified).toEqual(["lost", "back"]);
    run.stop();
  });

  it("keeps the count and the connected flag across a restart, which attempts at once", async () => {
    const memory = newSyncLoopMemory();
    const first = startLoop(refused, memory);
    await seconds(25);
    expect(memory).toEqual({ failures: 2, connected: false });
    first.stop();
    const second = startLoop(refused, memory, first.fake);
    await seconds(0);
    expect(memory.failures).toBe(3);
    expect(second.notified).toEqual([]);
    // Times from the restart: the first loop's two attempts came before it.
    await seconds(59);
    expect(second.attemptTimes()).toEqual([-25, -5, 0]);
    await seconds(1);
    expect(second.attemptTimes()).toEqual([-25, -5, 0, 60]);
    second.stop();
  });
});

describe("the sync loop's end", () => {
  it("on a 404 ends the enrolment, tells the activation gate and leaves no timer", async () => {
    const heard = vi.fn();
    window.addEventListener(k_activation_lost_event, heard);
    const run = startLoop(portalAnswering(ok, notFound));
    await seconds(180);
    window.removeEventListener(k_activation_lost_event, heard);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(window.localStorage.getItem("activation_token")).toBeNull();
    expect(run.fake.state.mirror).toEqual({ deviceId: null, syncUrl: null });
    expect(run.fake.callsOf("unregister_agent")).toEqual([
      { url: "https://www.orvexia-portal.example/api/agent/unregister", deviceId: "dev-1" },
    ]);
    // jsdom's own storage-event timer for the de-enrolment's removals runs first.
    await seconds(1);
    expect(vi.getTimerCount()).toBe(0);
    await seconds(3600);
    expect(run.attemptTimes()).toEqual([0, 180]);
  });

  it("once stopped, drops the attempt under way and schedules nothing", async () => {
    const fake = installFake({ portal: ok });
    const held = fake.hold("sync_agent");
    const run = startLoop(ok, newSyncLoopMemory(), fake);
    await held.arrived;
    run.stop();
    held.release();
    await seconds(1);
    expect(run.folded).toEqual([]);
    expect(run.successes).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});
