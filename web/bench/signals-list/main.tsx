// The Signals page with 15,000 alerts from the fake native door, rendered
// windowed and in full in the same page, in turns: the time from the feed's
// delivery to the painted list, and from a severity change to the painted
// list, and the row elements each leaves in the document. The runner
// (run.mjs) reads window.__benchResult.
import { useEffect, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { flushSync } from "react-dom";
import { AgentContext, type AgentValue } from "../../src/agent/AgentProvider";
import { pollLiveSignals, type LiveSignalsState } from "../../src/portal/liveSignals";
import { SignalsView } from "../../src/screens/signals/SignalsPage";
import { SettingsContext } from "../../src/settings/SettingsProvider";
import { settingsValue } from "../../src/testing/render";
import { createFakeNative, installFakeNative, portalReply } from "../../src/testing/fakeNative";
import { generatedAlerts } from "../../../tools/test-portal/fixtures.mjs";
import "../../src/index.css";

declare global {
  interface Window {
    __benchResult?: unknown;
    __benchError?: string;
  }
}

const k_alerts = 15_000;
const k_rounds = Number(new URLSearchParams(location.search).get("rounds") ?? "3");

const noop = () => {};
// One function for every render: the day hook subscribes again whenever it
// is given a new one.
const onLiveEventsDelivered = () => noop;
const settings = settingsValue({ language: "en", resolvedDark: true });

let deliver: (state: LiveSignalsState) => void = noop;

function Bench({ windowed }: { windowed: boolean }) {
  const [liveEvents, setLiveEvents] = useState<LiveSignalsState>({ status: "loading" });
  useEffect(() => {
    deliver = setLiveEvents;
  }, []);
  return (
    <SettingsContext.Provider value={settings}>
      <AgentContext.Provider value={{ liveEvents, onLiveEventsDelivered } as AgentValue}>
        <SignalsView windowed={windowed} />
      </AgentContext.Provider>
    </SettingsContext.Provider>
  );
}

const painted = () =>
  new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0))));

const rowsInDocument = () => document.querySelectorAll("[data-signal-row]").length;

async function measure(windowed: boolean, feed: LiveSignalsState) {
  const host = document.getElementById("root")!;
  const root: Root = createRoot(host);
  flushSync(() => root.render(<Bench windowed={windowed} />));
  await painted();

  const arrival = performance.now();
  flushSync(() => deliver(feed));
  void document.body.offsetHeight;
  await painted();
  const rendered = performance.now() - arrival;
  const rowsAfterArrival = rowsInDocument();
  const listed = Number(document.querySelector("[data-testid=signal-list]")?.getAttribute("data-rows"));

  const select = [...document.querySelectorAll("select")].find((s) => [...s.options].some((o) => o.value === "critical"))!;
  const change = performance.now();
  flushSync(() => {
    select.value = "low";
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
  void document.body.offsetHeight;
  await painted();
  const filtered = performance.now() - change;
  const rowsAfterFilter = rowsInDocument();

  root.unmount();
  await painted();
  return { rendered, filtered, rowsAfterArrival, rowsAfterFilter, listed };
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  // The feed as the page reads it: the fake door answers the logs request.
  const alerts = generatedAlerts(Date.now(), k_alerts, 144);
  installFakeNative(createFakeNative({ portal: () => portalReply(200, { ok: true, alerts }) }));
  window.localStorage.setItem("activation_token", "bench-device");
  const feed = await pollLiveSignals();
  if (feed.status !== "ok" || feed.events.length !== k_alerts) throw new Error(`feed: ${JSON.stringify(feed).slice(0, 200)}`);

  const runs: Record<"windowed" | "full", Awaited<ReturnType<typeof measure>>[]> = { windowed: [], full: [] };
  // One warm-up of each, then the rounds in turns.
  await measure(true, feed);
  await measure(false, feed);
  for (let i = 0; i < k_rounds; i++) {
    runs.windowed.push(await measure(true, feed));
    runs.full.push(await measure(false, feed));
  }
  const summary = (list: (typeof runs)["full"]) => ({
    renderMs: median(list.map((r) => r.rendered)),
    filterMs: median(list.map((r) => r.filtered)),
    rowsAfterArrival: Math.max(...list.map((r) => r.rowsAfterArrival)),
    rowsAfterFilter: Math.max(...list.map((r) => r.rowsAfterFilter)),
    listed: list[0].listed,
  });
  window.__benchResult = { alerts: k_alerts, rounds: k_rounds, windowed: summary(runs.windowed), full: summary(runs.full) };
}

main().catch((e: unknown) => {
  window.__benchError = String(e instanceof Error ? e.stack : e);
});
