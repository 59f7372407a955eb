import { useEffect, useState } from "react";

// "bottom": a narrow page with the bottom bar; "rail": the always-compact
// column; "sidebar": the full column that can be collapsed.
export type LayoutVariant = "bottom" | "rail" | "sidebar";

const k_bottom_query = "(max-width: 639px)";
const k_rail_query = "(min-width: 640px) and (max-width: 1023px)";

function lists(): { bottom: MediaQueryList; rail: MediaQueryList } | null {
  if (typeof window === "undefined" || typeof window.matchMedia !== "function") return null;
  return { bottom: window.matchMedia(k_bottom_query), rail: window.matchMedia(k_rail_query) };
}

function variantOf(l: ReturnType<typeof lists>): LayoutVariant {
  if (!l) return "sidebar";
  if (l.bottom.matches) return "bottom";
  if (l.rail.matches) return "rail";
  return "sidebar";
}

// The variant for the window's width, followed live.
export function useLayoutVariant(): LayoutVariant {
  const [variant, setVariant] = useState<LayoutVariant>(() => variantOf(lists()));
  useEffect(() => {
    const l = lists();
    if (!l) return;
    const changed = () => setVariant(variantOf(l));
    changed();
    l.bottom.addEventListener("change", changed);
    l.rail.addEventListener("change", changed);
    return () => {
      l.bottom.removeEventListener("change", changed);
      l.rail.removeEventListener("change", changed);
    };
  }, []);
  return variant;
}
