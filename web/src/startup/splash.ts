// The start page's splash: drawn before any script runs, given its light or dark
// form by the main script, and faded out once the first screen is up.
import { readTheme } from "../settings/settingsStore";
import { reloadWindow } from "../ui/reloadWindow";

export const k_splash_id = "orvexia-splash";
const k_minimum_ms = 600;
const k_fade_ms = 360;

function splash(): HTMLElement | null {
  return document.getElementById(k_splash_id);
}

// Light when the stored theme is light, or "system" while the OS prefers light.
export function chooseSplashForm(): void {
  const element = splash();
  if (!element) return;
  const theme = readTheme();
  const systemLight =
    typeof window.matchMedia === "function" && window.matchMedia("(prefers-color-scheme: light)").matches;
  if (theme === "light" || (theme === "system" && systemLight)) element.classList.add("orvexia-splash--light");
}

export function startClock(): number {
  return typeof performance !== "undefined" ? performance.now() : Date.now();
}

// Two animation frames after the root was asked to render: keep the splash up to
// 600 ms from the start, then fade it and remove it 360 ms later.
export function scheduleSplashRemoval(startedAt: number): void {
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      const remaining = Math.max(0, k_minimum_ms - (startClock() - startedAt));
      window.setTimeout(() => {
        const element = splash();
        if (!element) return;
        element.classList.add("orvexia-splash--out");
        element.setAttribute("aria-busy", "false");
        window.setTimeout(() => element.remove(), k_fade_ms);
      }, remaining);
    }),
  );
}

// No table to draw the page with: the splash stays and says so, in both
// languages and with its reload button (the start page's own texts, as none of
// the page's are there).
export function showStartFailure(): void {
  const element = splash();
  if (!element) return;
  element.classList.add("orvexia-splash--failed");
  element.setAttribute("aria-busy", "false");
  element.querySelector("button")?.addEventListener("click", reloadWindow);
}
