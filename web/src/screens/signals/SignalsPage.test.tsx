import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AgentContext } from "../../agent/AgentProvider";
import type { LiveSignalsState, SignalEvent } from "../../portal/liveSignals";
import { SettingsContext } from "../../settings/SettingsProvider";
import { agentValue, renderWithAgent } from "../../testing/agentValue";
import { advance, settle, startFakeClock } from "../../testing/clock";
import { settingsValue, installFake } from "../../testing/render";
import type { SignalsPdfRequest } from "./signalsPdfDocument";
import { SignalsPage } from "./SignalsPage";

// What the export button hands to the report, recorded on the way through.
const exportRequests = vi.hoisted(() => [] as SignalsPdfRequest[]);
vi.mock("./exportSignalsPdf", async (importOriginal) => {
  const real = await importOriginal<typeof import("./exportSignalsPdf")>();
  return {
    ...real,
    exportSignalsPdf: (request: SignalsPdfRequest, deps?: Parameters<typeof real.exportSignalsPdf>[1]) => {
      exportRequests.push(request);
      return real.exportSignalsPdf(request, deps);
    },
  };
});

// Room for a loaded machine: these render whole pages and lists.
vi.setConfig({ testTimeout: 30_000 });

const at = (local: string) => new Date(local).getTime();

function signal(id: string, local: string, level: number, extra: Partial<SignalEvent> = {}): SignalEvent {
  return { id, ts: at(local), timestamp: new Date(at(local)).toISOString(), level, rule: `Rule ${id}`, ...extra };
}

const ok = (events: SignalEvent[], extra: Partial<Extract<LiveSignalsState, { status: "ok" }>> = {}): LiveSignalsState => ({
  status: "ok",
  checkedAt: Date.now(),
  events,
  ...extra,
});

const rowTexts = () => screen.queryAllByRole("listitem").map((li) => li.querySelector("p")?.textContent);

// The page under a feed the test can replace, as the provider's deliveries do:
// the value (kept as it is when it reads the same) and the word that a
// delivery came.
function renderWithFeed(initial: LiveSignalsState, language: "bg" | "en" = "en") {
  let deliver!: (next: LiveSignalsState) => void;
  const listeners = new Set<() => void>();
  const onLiveEventsDelivered = (listener: () => void) => {
    listeners.add(listener);
    return () => void listeners.delete(listener);
  };
  function Harness() {
    const [liveEvents, setLiveEvents] = useState(initial);
    deliver = setLiveEvents;
    return (
      <SettingsContext.Provider value={settingsValue({ language })}>
        <AgentContext.Provider value={agentValue({ liveEvents, onLiveEventsDelivered })}>
          <SignalsPage />
        </AgentContext.Provider>
      </SettingsContext.Provider>
    );
  }
  const result = render(<Harness />);
  return {
    ...result,
    deliver: (next: LiveSignalsState) =>
      act(() => {
        deliver(next);
        for (const listener of listeners) listener();
      }),
  };
}

describe("the Signals page's states", () => {
  it.each([
    [{ status: "error", message: "HTTP 503" } as LiveSignalsState, "HTTP 503"],
    [{ status: "error", message: "" } as LiveSignalsState, "Could not load signals."],
    [{ status: "loading" } as LiveSignalsState, "Loading signals…"],
    [{ status: "idle" } as LiveSignalsState, "Loading signals…"],
  ])("%o shows only '%s'", (liveEvents, text) => {
    renderWithAgent(<SignalsPage />, { liveEvents }, { language: "en" });
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByRole("heading", { level: 1 })).toBeNull();
  });

  it("shows the empty texts of no events, an empty range and an empty severity", () => {
    startFakeClock("2026-03-10T10:00:00");
    const view = renderWithFeed(ok([]));
    expect(screen.getByText("No signals to show.")).toBeTruthy();
    expect(screen.queryByText("Date range")).toBeNull();

    view.deliver(ok([signal("a", "2026-03-09T10:00:00", 5)]));
    fireEvent.change(screen.getByLabelText("Severity (same scale as vulnerabilities)"), { target: { value: "critical" } });
    expect(screen.getByText("No signals for the selected severity in this period.")).toBeTruthy();

    fireEvent.change(screen.getByLabelText("From"), { target: { value: "2026-03-10" } });
    fireEvent.change(screen.getByLabelText("To"), { target: { value: "2026-03-05" } });
    expect(screen.getByText("No signals in this date range.")).toBeTruthy();
  });
});

describe("the list", () => {
  it("shows each row's band, level, time, rule id and context, with the hint's figures", () => {
    startFakeClock("2026-03-10T10:00:00");
    renderWithFeed(
      ok(
        [
          signal("a", "2026-03-09T10:05:00", 12, { ruleId: "5710", ruleGroups: "sshd", mitreLine: "T1110" }),
          signal("b", "2026-03-09T09:00:00", 3),
        ],
        { windowHours: 72, maxRows: 500 },
      ),
    );
    expect(screen.getByText("Window up to 3 days (up to 500 signals per request). Use portal export for a full archive.")).toBeTruthy();
    const [first, second] = screen.getAllByRole("listitem");
    expect(within(first).getByText("High · 12")).toBeTruthy();
    expect(within(first).getByText("When: 9 Mar 2026, 10:05")).toBeTruthy();
    expect(within(first).getByText("5710").tagName).toBe("CODE");
    expect(within(first).getByText("sshd · T1110")).toBeTruthy();
    expect(within(first).getByRole("button", { name: "Create risk in portal" })).toBeTruthy();
    expect(within(second).getByText("Info · 3")).toBeTruthy();
    expect(within(second).getByText("Routine").getAttribute("title")).toMatch(/^Routine event/);
  });

  it("keeps rows whose fallback ids collide, and shows hostile portal text as text", () => {
    startFakeClock("2026-03-10T10:00:00");
    const hostile = '<img src=x onerror="window.__pwned=1">';
    const twin = signal("evt-5-Security event", "2026-03-09T10:00:00", 5, { rule: "Security event" });
    renderWithFeed(ok([twin, { ...twin }, signal("h", "2026-03-09T09:00:00", 9, { rule: hostile, mitreLine: hostile })]));
    expect(screen.getAllByRole("listitem")).toHaveLength(3);
    expect(screen.getAllByText("Security event")).toHaveLength(2);
    expect(screen.getAllByText(hostile)).toHaveLength(2);
    expect(document.querySelector("img")).toBeNull();
    expect((window as { __pwned?: number }).__pwned).toBeUndefined();
  });

  it("opens the portal's new-risk form for the signal in the page's language", async () => {
    startFakeClock("2026-03-10T10:00:00");
    const fake = installFake();
    renderWithFeed(ok([signal(" alert/7?x ", "2026-03-09T10:00:00", 12)]), "bg");
    fireEvent.click(screen.getByRole("button", { name: "Създай риск в портала" }));
    await settle();
    expect(fake.state.opened).toHaveLength(1);
    expect(fake.state.opened[0]).toMatch(/\/dashboard\/bg\/risks\/new\?alertId=alert%2F7%3Fx$/);
  });

  it("keeps a bounded number of rows in the document for 15,000 signals", () => {
    startFakeClock("2026-03-10T10:00:00");
    const events = Array.from({ length: 15_000 }, (_, i) => signal(`g${i}`, "2026-03-09T10:00:00", i % 16));
    renderWithFeed(ok(events));
    const list = screen.getByTestId("signal-list");
    expect(list.getAttribute("data-rows")).toBe("15000");
    expect(list.querySelectorAll("[data-signal-row]").length).toBeLessThanOrEqual(40);
    expect(list.querySelector("li")!.getAttribute("aria-setsize")).toBe("15000");
  });
});

describe("the long list's measured rows", () => {
  afterEach(() => vi.unstubAllGlobals());

  // The browser's part: rows 150 px high, the list scrolled 3,000 px down the
  // window, and a resize observer that tells each row's size once, when it is
  // first observed (as browsers do), until the test flushes it.
  function layout() {
    let pending: Element[] = [];
    let notify: ResizeObserverCallback | null = null;
    class FakeResizeObserver {
      constructor(callback: ResizeObserverCallback) {
        notify = callback;
      }
      observe(el: Element) {
        pending.push(el);
      }
      unobserve() {}
      disconnect() {}
    }
    vi.stubGlobal("ResizeObserver", FakeResizeObserver);
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.tagName === "LI" ? 150 : 0;
    });
    const rect = HTMLElement.prototype.getBoundingClientRect;
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      return this.dataset.testid === "signal-list" ? ({ top: -3_000 } as DOMRect) : rect.call(this);
    });
    return async () => {
      const entries = pending.map((target) => ({ target }) as unknown as ResizeObserverEntry);
      pending = [];
      if (entries.length > 0) act(() => notify?.(entries, {} as ResizeObserver));
      await advance(20);
    };
  }

  it("keeps each row's measured height across feed updates, so nothing moves", async () => {
    startFakeClock("2026-03-10T10:00:00");
    const flush = layout();
    const events = () => Array.from({ length: 400 }, (_, i) => signal(`s${i}`, "2026-03-10T08:00:00", 5));
    const view = renderWithFeed(ok(events()));
    // Measure until the window settles on its rows.
    for (let i = 0; i < 10; i++) await flush();
    const list = screen.getByTestId("signal-list");
    const placed = () => [list.style.paddingTop, list.querySelector("li")!.dataset.index];
    const before = placed();
    expect(before[0]).not.toBe("0px");

    // The feed delivers the same signals again, as a new list.
    view.deliver(ok(events()));
    await flush();
    expect(placed()).toEqual(before);
  });
});

describe("ranges and presets", () => {
  it("starts at the computed range, lets a preset follow new data, and returns with Latest window", async () => {
    startFakeClock("2026-03-10T10:00:00");
    const old = signal("old", "2026-01-01T10:00:00", 5);
    const view = renderWithFeed(ok([old, signal("new", "2026-03-10T08:00:00", 5)]));
    const from = () => (screen.getByLabelText("From") as HTMLInputElement).value;
    const to = () => (screen.getByLabelText("To") as HTMLInputElement).value;
    expect([from(), to()]).toEqual(["2026-03-04", "2026-03-10"]);
    expect(screen.getByRole("button", { name: "Latest window" }).getAttribute("aria-pressed")).toBe("true");
    expect(rowTexts()).toEqual(["Rule new"]);

    fireEvent.click(screen.getByRole("button", { name: "30 days" }));
    expect([from(), to()]).toEqual(["2026-02-09", "2026-03-10"]);
    expect(screen.getByRole("button", { name: "30 days" }).getAttribute("aria-pressed")).toBe("true");

    // The next day's delivery moves both ends.
    await advance(24 * 3_600_000);
    view.deliver(ok([old, signal("later", "2026-03-11T09:00:00", 5)]));
    expect([from(), to()]).toEqual(["2026-02-10", "2026-03-11"]);

    fireEvent.change(screen.getByLabelText("From"), { target: { value: "2026-01-01" } });
    expect([from(), to()]).toEqual(["2026-01-01", "2026-03-11"]);
    expect(screen.queryAllByRole("button", { pressed: true })).toHaveLength(0);
    expect(rowTexts()).toEqual(["Rule later", "Rule old"]);

    fireEvent.click(screen.getByRole("button", { name: "Latest window" }));
    expect([from(), to()]).toEqual(["2026-03-05", "2026-03-11"]);
  });

  it("sorts by risk on request", () => {
    startFakeClock("2026-03-10T10:00:00");
    renderWithFeed(ok([signal("today12", "2026-03-10T09:00:00", 12), signal("yesterday13", "2026-03-09T09:00:00", 13)]));
    expect(rowTexts()).toEqual(["Rule today12", "Rule yesterday13"]);
    fireEvent.change(screen.getByLabelText("Sort"), { target: { value: "risk_desc" } });
    expect(rowTexts()).toEqual(["Rule yesterday13", "Rule today12"]);
  });
});

describe("the change of day", () => {
  // No delivery changes the shown object over midnight: the feed's unchanged
  // answers keep it. The range and the report still move to the new day.
  const cases: [string, string | null, [string, string], [string, string]][] = [
    ["the computed range", null, ["2026-03-04", "2026-03-10"], ["2026-03-05", "2026-03-11"]],
    ["the 7-day preset", "7 days", ["2026-03-04", "2026-03-10"], ["2026-03-05", "2026-03-11"]],
    ["the all-loaded preset", "All loaded", ["2026-01-01", "2026-03-10"], ["2026-01-01", "2026-03-11"]],
  ];
  it.each(cases)("%s moves to the new day at local midnight, and the report with it", async (_what, preset, before, after) => {
    startFakeClock("2026-03-10T23:58:30");
    installFake({ state: { saveDialogAnswer: null } });
    exportRequests.length = 0;
    const feed = ok([signal("old", "2026-01-01T10:00:00", 5), signal("recent", "2026-03-09T10:00:00", 5)]);
    const view = renderWithFeed(feed);
    const range = () => [
      (screen.getByLabelText("From") as HTMLInputElement).value,
      (screen.getByLabelText("To") as HTMLInputElement).value,
    ];
    if (preset !== null) fireEvent.click(screen.getByRole("button", { name: preset }));
    expect(range()).toEqual(before);

    await advance(60_000);
    view.deliver(feed);
    expect(range()).toEqual(before);
    await advance(30_000);
    expect(range()).toEqual(after);
    expect(screen.getByRole("button", { name: preset ?? "Latest window" }).getAttribute("aria-pressed")).toBe("true");

    fireEvent.click(screen.getByRole("button", { name: "List as PDF" }));
    await advance(200);
    expect(exportRequests).toHaveLength(1);
    const rows = exportRequests[0].rows.length;
    expect(exportRequests[0].filenameBase).toBe(`signals-${after[0]}-${after[1]}-all`);
    expect(exportRequests[0].subtitle).toBe(`${rows} signals · ${after[0]} – ${after[1]}`);

    // And again the night after.
    await advance(24 * 3_600_000);
    expect(range()[1]).toBe("2026-03-12");
  });
});

// A timer counts no sleep and the clock can be changed: the day is read again
// whenever the user may look, and when the feed comes, not only at the
// midnight a timer was set for.
describe("the day, read again", () => {
  const feed = ok([signal("old", "2026-03-01T10:00:00", 5), signal("recent", "2026-03-09T10:00:00", 5)]);
  const range = () => [
    (screen.getByLabelText("From") as HTMLInputElement).value,
    (screen.getByLabelText("To") as HTMLInputElement).value,
  ];
  const triggers: [string, (view: ReturnType<typeof renderWithFeed>) => void][] = [
    ["the window becomes visible", () => act(() => void document.dispatchEvent(new Event("visibilitychange")))],
    ["the window gets the focus", () => act(() => void window.dispatchEvent(new Event("focus")))],
    ["the same feed is delivered again", (view) => view.deliver(feed)],
  ];
  it.each(triggers)("after a sleep through midnight, when %s", (_what, trigger) => {
    startFakeClock("2026-03-10T23:58:30");
    const view = renderWithFeed(feed);
    expect(range()).toEqual(["2026-03-04", "2026-03-10"]);
    // Woken the next morning: the clock jumped, no timer ran.
    vi.setSystemTime(new Date("2026-03-11T07:30:00"));
    expect(range()).toEqual(["2026-03-04", "2026-03-10"]);
    trigger(view);
    expect(range()).toEqual(["2026-03-05", "2026-03-11"]);
  });

  it("after the clock was set back a day, and at the midnight after the new time", async () => {
    startFakeClock("2026-03-10T12:00:00");
    const view = renderWithFeed(feed);
    vi.setSystemTime(new Date("2026-03-09T22:00:00"));
    view.deliver(feed);
    expect(range()).toEqual(["2026-03-03", "2026-03-09"]);
    // The next midnight is counted from the new time, not the old one.
    await advance(2 * 3_600_000);
    expect(range()).toEqual(["2026-03-04", "2026-03-10"]);
  });
});

describe("the PDF button", () => {
  it("hands the report the list the user sees: in range, of the chosen severity, in the chosen order", async () => {
    startFakeClock("2026-03-10T10:00:00");
    installFake({ state: { saveDialogAnswer: null } });
    exportRequests.length = 0;
    renderWithFeed(
      ok([
        signal("high-old", "2026-03-02T09:00:00", 11),
        signal("high-1", "2026-03-08T09:00:00", 10),
        signal("crit", "2026-03-09T09:00:00", 14),
        signal("high-2", "2026-03-09T11:00:00", 12),
        signal("low", "2026-03-10T08:00:00", 5),
        signal("high-3", "2026-03-10T09:00:00", 10),
      ]),
    );
    fireEvent.change(screen.getByLabelText("Severity (same scale as vulnerabilities)"), { target: { value: "high" } });
    fireEvent.change(screen.getByLabelText("Sort"), { target: { value: "time_asc" } });
    fireEvent.change(screen.getByLabelText("From"), { target: { value: "2026-03-08" } });
    const seen = rowTexts();
    expect(seen).toEqual(["Rule high-1", "Rule high-2", "Rule high-3"]);

    fireEvent.click(screen.getByRole("button", { name: "List as PDF" }));
    await advance(200);
    expect(exportRequests).toHaveLength(1);
    const [request] = exportRequests;
    expect(request.rows.map((r) => `Rule ${r.id}`)).toEqual(seen);
    expect(request.subtitle).toBe("3 signals · 2026-03-08 – 2026-03-10");
    expect(request.filenameBase).toBe("signals-2026-03-08-2026-03-10-high");
    expect(request.metaLines.slice(1)).toEqual(["Sort: Time · oldest first", "Severity filter: High severity"]);
  });

  it("is busy while the export runs, and a cancelled dialog leaves no message", async () => {
    startFakeClock("2026-03-10T10:00:00");
    const fake = installFake({ state: { saveDialogAnswer: null } });
    const dialog = fake.hold("get_hardware_id");
    renderWithFeed(ok([signal("a", "2026-03-09T10:00:00", 5)]));
    fireEvent.click(screen.getByRole("button", { name: "List as PDF" }));
    expect((screen.getByRole("button", { name: "Exporting…" }) as HTMLButtonElement).disabled).toBe(true);
    await advance(100);
    await dialog.arrived;
    dialog.release();
    await advance(100);
    expect(screen.getByRole("button", { name: "List as PDF" })).toBeTruthy();
    expect(fake.calls.some((c) => c.name === "dialog|save")).toBe(true);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows the save error under the panel when the export fails", async () => {
    startFakeClock("2026-03-10T10:00:00");
    vi.spyOn(console, "error").mockImplementation(() => {});
    installFake({
      overrides: {},
      state: { saveDialogAnswer: null },
    });
    // The dialog itself failing counts as a failed export.
    (window as unknown as { __orvexia: { invoke: (c: string, a: unknown) => Promise<unknown> } }).__orvexia.invoke = (
      command,
    ) => (command === "dialog|save" ? Promise.reject("dialog unavailable") : Promise.resolve(""));
    renderWithFeed(ok([signal("a", "2026-03-09T10:00:00", 5)]));
    fireEvent.click(screen.getByRole("button", { name: "List as PDF" }));
    await advance(200);
    expect(screen.getByRole("alert").textContent).toBe(
      "The PDF could not be saved. Check the destination and permissions, then try again.",
    );
    expect((screen.getByRole("button", { name: "List as PDF" }) as HTMLButtonElement).disabled).toBe(false);
  });
});
