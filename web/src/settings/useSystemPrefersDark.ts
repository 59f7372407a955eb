import { useEffect, useState } from "react";

const k_dark_query = "(prefers-color-scheme: dark)";

function query(): MediaQueryList | null {
  if (typeof window === "undefined" || typeof window.matchMedia !== "function") return null;
  return window.matchMedia(k_dark_query);
}

// Whether the operating system prefers a dark colour scheme, followed live;
// dark when there is no window to ask.
export function useSystemPrefersDark(): boolean {
  const [dark, setDark] = useState(() => query()?.matches ?? true);
  useEffect(() => {
    const list = query();
    if (!list) return;
    const changed = (e: MediaQueryListEvent) => setDark(e.matches);
    setDark(list.matches);
    list.addEventListener("change", changed);
    return () => list.removeEventListener("change", changed);
  }, []);
  return dark;
}
