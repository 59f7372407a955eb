import fs from "node:fs";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setColorScheme } from "../testing/matchMedia";
import { reloadWindow } from "../ui/reloadWindow";
import { chooseSplashForm, k_splash_id, scheduleSplashRemoval, showStartFailure, startClock } from "./splash";

vi.mock("../ui/reloadWindow", () => ({ reloadWindow: vi.fn() }));

function addSplash(): HTMLElement {
  const element = document.createElement("div");
  element.id = k_splash_id;
  element.className = "orvexia-splash";
  element.setAttribute("aria-busy", "true");
  document.body.appendChild(element);
  return element;
}

describe("the splash's form", () => {
  const cases: [string, string | null, "dark" | "light", boolean][] = [
    ["no stored theme", null, "light", false],
    ["dark", "dark", "light", false],
    ["light", "light", "dark", true],
    ["system while the OS prefers light", "system", "light", true],
    ["system while the OS prefers dark", "system", "dark", false],
    ["an unknown theme", "sepia", "light", false],
  ];
  it.each(cases)("%s", (_what, theme, scheme, light) => {
    if (theme !== null) window.localStorage.setItem("orvexia_theme", theme);
    setColorScheme(scheme);
    const splash = addSplash();
    chooseSplashForm();
    expect(splash.classList.contains("orvexia-splash--light")).toBe(light);
    splash.remove();
  });

  it("does nothing without the element", () => {
    expect(() => chooseSplashForm()).not.toThrow();
  });
});

describe("the splash's removal", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "requestAnimationFrame", "performance"] });
  });
  afterEach(() => {
    document.getElementById(k_splash_id)?.remove();
  });

  it("stays 600 ms from the start even when the first render is quicker, and is gone 360 ms after it fades", () => {
    const splash = addSplash();
    const startedAt = startClock();
    vi.advanceTimersByTime(100);
    scheduleSplashRemoval(startedAt);
    // Two frames, then the rest of the 600 ms.
    vi.advanceTimersByTime(32);
    expect(splash.className).toBe("orvexia-splash");
    vi.advanceTimersByTime(600 - 100 - 32 - 1);
    expect(splash.classList.contains("orvexia-splash--out")).toBe(false);
    vi.advanceTimersByTime(1);
    expect(splash.classList.contains("orvexia-splash--out")).toBe(true);
    expect(splash.getAttribute("aria-busy")).toBe("false");
    vi.advanceTimersByTime(359);
    expect(splash.isConnected).toBe(true);
    vi.advanceTimersByTime(1);
    expect(splash.isConnected).toBe(false);
  });

  it("fades at once, two frames after the render, when the start took longer than 600 ms", () => {
    const splash = addSplash();
    const startedAt = startClock();
    vi.advanceTimersByTime(900);
    scheduleSplashRemoval(startedAt);
    vi.advanceTimersByTime(16);
    expect(splash.classList.contains("orvexia-splash--out")).toBe(false);
    vi.advanceTimersByTime(16);
    expect(splash.classList.contains("orvexia-splash--out")).toBe(true);
  });
});

describe("a start with no table to draw with", () => {
  afterEach(() => {
    document.getElementById(k_splash_id)?.remove();
  });

  // The splash as the start page holds it.
  function startPageSplash(): HTMLElement {
    const page = new DOMParser().parseFromString(fs.readFileSync("index.html", "utf8"), "text/html");
    const element = document.importNode(page.getElementById(k_splash_id)!, true);
    document.body.appendChild(element);
    return element;
  }

  it("keeps the splash, says so in both languages and reloads the window from its button", () => {
    const splash = startPageSplash();
    showStartFailure();
    expect(splash.isConnected).toBe(true);
    expect(splash.classList.contains("orvexia-splash--failed")).toBe(true);
    expect(splash.getAttribute("aria-busy")).toBe("false");
    const failed = splash.querySelector("[role=alert]")!;
    expect([...failed.querySelectorAll("p")].map((p) => [p.lang, p.textContent])).toEqual([
      ["", "Страницата не можа да се зареди. Презаредете прозореца, за да опитате отново."],
      ["en", "The page could not be loaded. Reload the window to try again."],
    ]);
    const button = failed.querySelector("button")!;
    expect(button.textContent).toBe("Презареди прозореца · Reload window");
    expect(reloadWindow).not.toHaveBeenCalled();
    button.click();
    expect(reloadWindow).toHaveBeenCalledOnce();
  });
});
