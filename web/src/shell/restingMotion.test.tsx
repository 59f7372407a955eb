// An idle window draws no frames: whatever the page shows while its state holds
// still carries no endless animation (each one keeps the web view repainting
// every frame for as long as the window is open). The status marks still draw
// the eye: they pulse a few times when their state is reached, start again when
// it changes, and not at all for a user who asks for reduced motion.
import { act, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { AgentValue } from "../agent/AgentProvider";
import { ManagerAuthContext, type ManagerAuthValue } from "../agent/ManagerAuthProvider";
import { RegistrationWait } from "../gate/RegistrationWait";
import { agentValue, renderHealth, signalAt, syncedState } from "../screens/health/healthFixtures";
import { IncidentDeadlinesCard } from "../screens/health/IncidentDeadlinesCard";
import { advance, settle, startFakeClock } from "../testing/clock";
import { portalReply, type PortalHandler } from "../testing/fakeNative";
import { describeElement, runningAnimations, type RunningAnimation } from "../testing/pageMotion";
import { installFake } from "../testing/render";
import { seedStorage } from "../testing/storage";
import { AppShell } from "./AppShell";
import { requestPage, type PageId } from "./pages";
import { StatusHeader } from "./StatusHeader";

// Whole pages and the stylesheet's compilation: room for a loaded machine.
vi.setConfig({ testTimeout: 40_000 });

const H = 3_600_000;
const signedOut: ManagerAuthValue = {
  session: null,
  loading: false,
  login: async () => {},
  logout: async () => {},
  refresh: async () => {},
};

const incident = (deadlines: Record<string, { msToDue: number | null; filedAt?: string | null }>, id = "INC-1") => ({
  id,
  title: `Incident ${id}`,
  detectedAt: "2026-03-01T08:00:00Z",
  severity: "HIGH",
  status: "OPEN",
  deadlines,
});
const overdue = { incidents: [incident({ earlyWarning: { msToDue: -2 * H }, notification: { msToDue: 70 * H } })] };

const endless = (list: RunningAnimation[]) => list.filter((a) => a.iterations === Infinity).map((a) => describeElement(a.element));

// The shell as an enrolled, fully protected device shows it, with the
// portal's replies to the pages' own reads.
async function showShell(page: PageId, agent: Partial<AgentValue> = {}, portal: PortalHandler = () => portalReply(200, overdue)) {
  seedStorage({ activation_token: "dev-1", orvexia_enrolled_hostname: "WS-1" });
  installFake({ portal });
  const view = renderHealth(
    <ManagerAuthContext.Provider value={signedOut}>
      <AppShell onDeactivate={() => {}} />
    </ManagerAuthContext.Provider>,
    { agent: agentValue(agent) },
  );
  act(() => requestPage(page));
  await settle();
  // A page this shell knows, under its status header (a page other than the
  // first is loaded when it is opened).
  await waitFor(() => expect(document.querySelector(`[data-page="${page}"] [data-testid=status-header]`)).not.toBeNull());
  await waitFor(() => expect(screen.queryByTestId("page-loading")).toBeNull());
  await settle();
  return view;
}

describe("a window at rest runs no endless animation", () => {
  const now = Date.now();
  const signals = { status: "ok" as const, checkedAt: now, events: [signalAt(now - H, "a"), signalAt(now - 2 * H, "b")] };
  it.each<[string, PageId, Partial<AgentValue>]>([
    ["the dashboard, fully protected", "dashboard", {}],
    ["Signals with its list", "logs", { liveEvents: signals }],
    ["Security Health with an active core and an overdue deadline", "security", {}],
    ["the dashboard, isolated", "dashboard", { networkIsolated: true }],
    ["Settings", "settings", {}],
  ])("%s", async (_name, page, agent) => {
    await showShell(page, agent);
    expect(endless(await runningAnimations())).toEqual([]);
    // Nor anything at all for a user who asks for reduced motion: no mark, no
    // entry of the page.
    expect((await runningAnimations(document.body, "reduce")).map((a) => describeElement(a.element))).toEqual([]);
  });
});

describe("the status marks pulse a few times, and not at all under reduced motion", () => {
  // Each mark's element, as shown in its state.
  it.each<[string, () => Promise<void>, string]>([
    ["the header's live dot", () => showShell("dashboard").then(() => {}), "[data-mark=pulse] > span"],
    ["the header's isolation ping", () => showShell("dashboard", { networkIsolated: true }).then(() => {}), "[data-mark=ping] > span"],
    ["the active core's glow", () => showShell("security").then(() => {}), "[data-testid=core-glow]"],
    ["the deadlines card's outline", () => showShell("security").then(() => {}), "[data-testid=deadlines-outline]"],
    ["the registration wait's glow", async () => void renderHealth(<RegistrationWait />), "[data-testid=registration-glow]"],
  ])("%s", async (_name, show, selector) => {
    await show();
    const mark = document.querySelector(selector);
    expect(mark, selector).not.toBeNull();
    const animations = await runningAnimations();
    const own = animations.find((a) => a.element === mark);
    expect(own, "the mark does not pulse").toBeDefined();
    expect(own!.iterations).toBeGreaterThan(1);
    expect(own!.iterations).toBeLessThan(Infinity);
    // (A spinner beside it, as in the waiting view, still turns: it shows work.)
    expect((await runningAnimations(document.body, "reduce")).find((a) => a.element === mark)).toBeUndefined();
  });
});

describe("a mark's pulses start again when its state changes", () => {
  const mark = () => screen.getByTestId("status-header").querySelector("[data-mark]");

  it("the header's mark is drawn anew for a new state, and kept while the state holds", () => {
    seedStorage({ activation_token: "dev-1" });
    const view = renderHealth(<StatusHeader />);
    const first = mark();
    expect(first?.getAttribute("data-mark")).toBe("pulse");
    // A later sync with the same outcome: the same mark, its pulses not replayed.
    view.rerenderWith(agentValue({ portalSync: syncedState(Date.now() + 60_000) }));
    expect(mark()).toBe(first);
    view.rerenderWith(agentValue({ networkIsolated: true }));
    expect(mark()?.getAttribute("data-mark")).toBe("ping");
    view.rerenderWith(agentValue());
    expect(mark()?.getAttribute("data-mark")).toBe("pulse");
    expect(mark()).not.toBe(first);
  });

  it("the deadlines card's outline is drawn anew when another deadline turns urgent, not at each reload", async () => {
    startFakeClock("2026-03-02T10:00:00Z");
    seedStorage({ activation_token: "dev-1" });
    let reply: unknown = overdue;
    installFake({ portal: () => portalReply(200, reply) });
    renderHealth(<IncidentDeadlinesCard />);
    await settle();
    const outline = () => screen.queryByTestId("deadlines-outline");
    const first = outline();
    expect(first).not.toBeNull();
    // The next minute's reply: the same deadlines, an hour closer.
    reply = { incidents: [incident({ earlyWarning: { msToDue: -2 * H - 60_000 }, notification: { msToDue: 70 * H - 60_000 } })] };
    await advance(60_000);
    expect(outline()).toBe(first);
    // The notification now falls due within six hours as well.
    reply = { incidents: [incident({ earlyWarning: { msToDue: -2 * H }, notification: { msToDue: 5 * H } })] };
    await advance(60_000);
    expect(outline()).not.toBeNull();
    expect(outline()).not.toBe(first);
    // Filed and far: no outline at all.
    reply = { incidents: [incident({ earlyWarning: { msToDue: -2 * H, filedAt: "x" }, notification: { msToDue: 70 * H } })] };
    await advance(60_000);
    expect(outline()).toBeNull();
  });
});
