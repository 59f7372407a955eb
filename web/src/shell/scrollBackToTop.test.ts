import { describe, expect, it } from "vitest";
import { scrollBackToTop } from "./scrollBackToTop";

// A scroll area over one page, with the position and height the engine would
// keep (jsdom lays nothing out) and the observer the test fires by hand.
function setup(scrollTop: number) {
  const area = document.createElement("div");
  area.appendChild(document.createElement("div"));
  const state = { scrollTop, scrollHeight: 2000 };
  const scrolls: ScrollToOptions[] = [];
  Object.defineProperty(area, "scrollTop", { get: () => state.scrollTop });
  Object.defineProperty(area, "scrollHeight", { get: () => state.scrollHeight });
  area.scrollTo = ((options: ScrollToOptions) => {
    scrolls.push(options);
    if (options.behavior === "instant") state.scrollTop = 0;
  }) as typeof area.scrollTo;
  const observers: FakeObserver[] = [];
  class FakeObserver {
    observed: Element[] = [];
    constructor(readonly callback: () => void) {
      observers.push(this);
    }
    observe(element: Element) {
      this.observed.push(element);
    }
    unobserve() {}
    disconnect() {
      this.observed = [];
    }
  }
  const stop = scrollBackToTop(area, { ResizeObserver: FakeObserver as unknown as typeof ResizeObserver });
  // The engine reports a height (whether it changed or not).
  const resize = (height: number) => {
    state.scrollHeight = height;
    for (const o of observers) if (o.observed.length > 0) o.callback();
  };
  const scrollTo = (top: number) => {
    state.scrollTop = top;
    area.dispatchEvent(new Event("scroll"));
  };
  return { area, scrolls, observers, stop, resize, scrollTo };
}

const smooth = { top: 0, behavior: "smooth" };
const instant = { top: 0, behavior: "instant" };

describe("scrollBackToTop", () => {
  it("scrolls up smoothly and, while the page keeps its height, leaves it to the engine", () => {
    const s = setup(800);
    s.resize(2000);
    s.scrollTo(400);
    expect(s.scrolls).toEqual([smooth]);
  });

  it("finishes at the top at once when the page's height changes on the way up, the scroll cut short there", () => {
    const s = setup(800);
    s.resize(1976);
    expect(s.scrolls).toEqual([smooth, instant]);
  });

  it.each([
    ["the page was already at its top", (s: ReturnType<typeof setup>) => s.scrollTo(0), 800],
    ["the user scrolled with the wheel", (s: ReturnType<typeof setup>) => s.area.dispatchEvent(new Event("wheel")), 800],
    ["the user pressed a key", (s: ReturnType<typeof setup>) => s.area.dispatchEvent(new Event("keydown")), 800],
    ["the user grabbed the scrollbar", (s: ReturnType<typeof setup>) => s.area.dispatchEvent(new Event("pointerdown")), 800],
    ["the page changed again", (s: ReturnType<typeof setup>) => s.stop(), 800],
    ["it started at the top", () => {}, 0],
  ])("watches no more once %s", (_name, act, start) => {
    const s = setup(start);
    act(s);
    s.scrollTo(start === 0 ? 0 : 300);
    s.resize(1500);
    expect(s.scrolls).toEqual([smooth]);
    expect(s.observers.every((o) => o.observed.length === 0)).toBe(true);
  });
});
