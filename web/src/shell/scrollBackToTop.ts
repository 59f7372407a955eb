// Taking the scroll area back to the top when a new page is shown.
//
// The new page appears at the old page's offset (clamped to its own height)
// and scrolls up smoothly from there. A page is rarely the same height for
// long after it mounts: a screen whose code arrives late, a windowed list
// whose rows are measured, data that fills in. The agent's engine drops a
// smooth scroll whose position is clamped by such a change, which left a page
// standing at its bottom. So while the scroll is on its way up, a change of
// the page's height finishes it at once; a page that keeps its height keeps
// the smooth scroll. The user's own scrolling ends the watch.

const k_user_scroll_events = ["wheel", "touchstart", "keydown", "pointerdown"] as const;

export interface ScrollBackOptions {
  // The observer to watch the page's height with; none where the engine has
  // none (then only the smooth scroll is asked for).
  ResizeObserver?: typeof ResizeObserver;
}

// Starts the scroll of `area` back to its top; returns the function that ends
// the watch (call it when the page changes again or the area goes away).
export function scrollBackToTop(
  area: HTMLElement,
  { ResizeObserver: Observer = globalThis.ResizeObserver }: ScrollBackOptions = {},
): () => void {
  if (typeof area.scrollTo !== "function") return () => {};
  area.scrollTo({ top: 0, behavior: "smooth" });
  const page = area.firstElementChild;
  if (area.scrollTop === 0 || !page || Observer === undefined) return () => {};

  let height = area.scrollHeight;
  const observer = new Observer(() => {
    if (area.scrollHeight === height) return;
    height = area.scrollHeight;
    if (area.scrollTop !== 0) area.scrollTo({ top: 0, behavior: "instant" });
  });
  const atTop = () => {
    if (area.scrollTop === 0) stop();
  };
  const stop = () => {
    observer.disconnect();
    area.removeEventListener("scroll", atTop);
    for (const name of k_user_scroll_events) area.removeEventListener(name, stop);
  };
  observer.observe(page);
  area.addEventListener("scroll", atTop, { passive: true });
  for (const name of k_user_scroll_events) area.addEventListener(name, stop, { passive: true });
  return stop;
}
