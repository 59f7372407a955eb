// The colours of the summary cards and their count tiles, each in the light
// and the dark theme.
import type { CardTone } from "../../portal/summaryFigures";

export type TileVariant = "red" | "amber" | "emerald" | "slate";
export type PanelTone = CardTone | "sky";

const panels: Record<PanelTone, string> = {
  red: "light:border-red-300 light:bg-red-50/80 dark:border-red-500/35 dark:bg-red-500/[0.07]",
  amber: "light:border-amber-300 light:bg-amber-50/80 dark:border-amber-500/35 dark:bg-amber-500/[0.07]",
  emerald: "light:border-emerald-300 light:bg-emerald-50/70 dark:border-emerald-500/30 dark:bg-emerald-500/[0.06]",
  sky: "light:border-sky-300 light:bg-sky-50/80 dark:border-sky-500/35 dark:bg-sky-500/[0.07]",
  neutral: "light:border-zinc-300 light:bg-zinc-50 dark:border-zinc-700/80 dark:bg-zinc-900/60",
};

export function panelToneClass(tone: PanelTone): string {
  return panels[tone];
}

const icons: Record<PanelTone, string> = {
  red: "light:text-red-600 dark:text-red-400",
  amber: "light:text-amber-600 dark:text-amber-400",
  emerald: "light:text-emerald-600 dark:text-emerald-400",
  sky: "light:text-sky-600 dark:text-sky-400",
  neutral: "light:text-zinc-500 dark:text-zinc-400",
};

export function toneTextClass(tone: PanelTone): string {
  return icons[tone];
}

interface TileClasses {
  box: string;
  label: string;
  count: string;
}

const tiles: Record<TileVariant, TileClasses> = {
  red: {
    box: "light:border-red-200 light:bg-white dark:border-red-500/30 dark:bg-red-500/10",
    label: "light:text-red-700 dark:text-red-300/90",
    count: "light:text-red-700 dark:text-red-300",
  },
  amber: {
    box: "light:border-amber-200 light:bg-white dark:border-amber-500/30 dark:bg-amber-500/10",
    label: "light:text-amber-800 dark:text-amber-300/90",
    count: "light:text-amber-700 dark:text-amber-300",
  },
  emerald: {
    box: "light:border-emerald-200 light:bg-white dark:border-emerald-500/30 dark:bg-emerald-500/10",
    label: "light:text-emerald-800 dark:text-emerald-300/90",
    count: "light:text-emerald-700 dark:text-emerald-300",
  },
  slate: {
    box: "light:border-slate-200 light:bg-white dark:border-slate-600/50 dark:bg-slate-500/10",
    label: "light:text-slate-600 dark:text-slate-300",
    count: "light:text-slate-700 dark:text-slate-200",
  },
};

export function tileClasses(variant: TileVariant): TileClasses {
  return tiles[variant];
}

// The keyboard outline every clickable card shows, in the accent colour.
export const k_focus_ring =
  "focus:outline-none focus-visible:outline-solid focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-orvexia-accent";
