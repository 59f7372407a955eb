// The colours of the four status tones, in the dark and the light theme.
import type { StatusTone } from "./statusStates";

export interface ToneClasses {
  // Title text and icons.
  text: string;
  // A soft tinted panel.
  panel: string;
  // The thin outline of a framed box.
  outline: string;
  // A tile behind a large icon.
  tile: string;
  dot: string;
}

const dark: Record<StatusTone, ToneClasses> = {
  red: {
    text: "text-red-300",
    panel: "bg-red-500/[0.08] border-red-500/25",
    outline: "border-red-500/45 ring-red-500/15",
    tile: "bg-gradient-to-br from-red-500/30 via-red-600/15 to-red-950/30 ring-red-400/30",
    dot: "bg-red-500",
  },
  amber: {
    text: "text-amber-300",
    panel: "bg-amber-500/[0.08] border-amber-500/25",
    outline: "border-amber-500/40 ring-amber-500/10",
    tile: "bg-gradient-to-br from-amber-400/25 via-amber-600/10 to-amber-950/25 ring-amber-400/25",
    dot: "bg-amber-400",
  },
  green: {
    text: "text-emerald-300",
    panel: "bg-emerald-500/[0.08] border-emerald-500/25",
    outline: "border-emerald-500/40 ring-emerald-500/10",
    tile: "bg-gradient-to-br from-emerald-400/25 via-emerald-600/10 to-emerald-950/25 ring-emerald-400/25",
    dot: "bg-emerald-400",
  },
  grey: {
    text: "text-zinc-200",
    panel: "bg-zinc-500/[0.08] border-zinc-500/25",
    outline: "border-zinc-600/50 ring-zinc-500/10",
    tile: "bg-gradient-to-br from-zinc-500/25 via-zinc-700/15 to-zinc-900/30 ring-zinc-400/20",
    dot: "bg-zinc-400",
  },
};

const light: Record<StatusTone, ToneClasses> = {
  red: {
    text: "text-red-700",
    panel: "bg-red-50 border-red-200",
    outline: "border-red-300 ring-red-500/10",
    tile: "bg-gradient-to-br from-red-100 via-red-50 to-white ring-red-200",
    dot: "bg-red-600",
  },
  amber: {
    text: "text-amber-800",
    panel: "bg-amber-50 border-amber-200",
    outline: "border-amber-300 ring-amber-500/10",
    tile: "bg-gradient-to-br from-amber-100 via-amber-50 to-white ring-amber-200",
    dot: "bg-amber-500",
  },
  green: {
    text: "text-emerald-700",
    panel: "bg-emerald-50 border-emerald-200",
    outline: "border-emerald-300 ring-emerald-500/10",
    tile: "bg-gradient-to-br from-emerald-100 via-emerald-50 to-white ring-emerald-200",
    dot: "bg-emerald-500",
  },
  grey: {
    text: "text-zinc-700",
    panel: "bg-zinc-50 border-zinc-200",
    outline: "border-zinc-300 ring-zinc-500/10",
    tile: "bg-gradient-to-br from-zinc-100 via-zinc-50 to-white ring-zinc-200",
    dot: "bg-zinc-400",
  },
};

export function toneClasses(tone: StatusTone, resolvedDark: boolean): ToneClasses {
  return (resolvedDark ? dark : light)[tone];
}
