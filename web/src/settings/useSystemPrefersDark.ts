import { useSyncExternalStore } from "react";

const k_dark_query = "(prefers-color-scheme: dark)";

function query(): MediaQueryList | null {
  if (typeof window === "undefined" || typeof window.matchMedia !== "function") return null;
  return window.matchMedia(k_dark_query);
}

// Whether the operating system prefers a dark colour scheme, followed live;
// dark when there is no window to ask.
export function useSystemPrefersDark(): boolean {
  return useSyncExternalStore(subscribe, prefersDark);
}

const prefersDark = () => query()?.matches ?? true;

function subscribe(changed: () => void): () => void {
  const list = query();
  if (!list) return () => {};
  list.addEventListener("change", changed);
  return () => list.removeEventListener("change", changed);
}
