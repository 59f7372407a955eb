// The colours of the summary cards and their count tiles, in the dark and the
// light theme.
import type { CardTone } from "../../portal/summaryFigures";

export type TileVariant = "red" | "amber" | "emerald" | "slate";
export type PanelTone = CardTone | "sky";

const panels: Record<PanelTone, { dark: string; light: string }> = {
  red: { dark: "border-red-500/35 bg-red-500/[0.07]", light: "border-red-300 bg-red-50/80" },
  amber: { dark: "border-amber-500/35 bg-amber-500/[0.07]", light: "border-amber-300 bg-amber-50/80" },
  emerald: { dark: "border-emerald-500/30 bg-emerald-500/[0.06]", light: "border-emerald-300 bg-emerald-50/70" },
  sky: { dark: "border-sky-500/35 bg-sky-500/[0.07]", light: "border-sky-300 bg-sky-50/80" },
  neutral: { dark: "border-zinc-700/80 bg-zinc-900/60", light: "border-zinc-300 bg-zinc-50" },
};

export function panelToneClass(tone: PanelTone, dark: boolean): string {
  return dark ? panels[tone].dark : panels[tone].light;
}

const icons: Record<PanelTone, { dark: string; light: string }> = {
  red: { dark: "text-red-400", light: "text-red-600" },
  amber: { dark: "text-amber-400", light: "text-amber-600" },
  emerald: { dark: "text-emerald-400", light: "text-emerald-600" },
  sky: { dark: "text-sky-400", light: "text-sky-600" },
  neutral: { dark: "text-zinc-400", light: "text-zinc-500" },
};

export function toneTextClass(tone: PanelTone, dark: boolean): string {
  return dark ? icons[tone].dark : icons[tone].light;
}

interface TileClasses {
  box: string;
  label: string;
  count: string;
}

const tiles: Record<TileVariant, { dark: TileClasses; light: TileClasses }> = {
  red: {
    dark: { box: "border-red-500/30 bg-red-500/10", label: "text-red-300/90", count: "text-red-300" },
    light: { box: "border-red-200 bg-white", label: "text-red-700", count: "text-red-700" },
  },
  amber: {
    dark: { box: "border-amber-500/30 bg-amber-500/10", label: "text-amber-300/90", count: "text-amber-300" },
    light: { box: "border-amber-200 bg-white", label: "text-amber-800", count: "text-amber-700" },
  },
  emerald: {
    dark: { box: "border-emerald-500/30 bg-emerald-500/10", label: "text-emerald-300/90", count: "text-emerald-300" },
    light: { box: "border-emerald-200 bg-white", label: "text-emerald-800", count: "text-emerald-700" },
  },
  slate: {
    dark: { box: "border-slate-600/50 bg-slate-500/10", label: "text-slate-300", count: "text-slate-200" },
    light: { box: "border-slate-200 bg-white", label: "text-slate-600", count: "text-slate-700" },
  },
};

export function tileClasses(variant: TileVariant, dark: boolean): TileClasses {
  return dark ? tiles[variant].dark : tiles[variant].light;
}

// The keyboard outline every clickable card shows, in the accent colour.
export const k_focus_ring =
  "focus:outline-none focus-visible:outline-solid focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[#C45C26]";
