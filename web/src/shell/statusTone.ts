// The colours of the four status tones, each in the light and the dark theme.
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

const tones: Record<StatusTone, ToneClasses> = {
  red: {
    text: "light:text-red-700 dark:text-red-300",
    panel: "light:bg-red-50 light:border-red-200 dark:bg-red-500/[0.08] dark:border-red-500/25",
    outline: "light:border-red-300 light:ring-red-500/10 dark:border-red-500/45 dark:ring-red-500/15",
    tile:
      "bg-gradient-to-br light:from-red-100 light:via-red-50 light:to-white light:ring-red-200 dark:from-red-500/30 dark:via-red-600/15 dark:to-red-950/30 dark:ring-red-400/30",
    dot: "light:bg-red-600 dark:bg-red-500",
  },
  amber: {
    text: "light:text-amber-800 dark:text-amber-300",
    panel: "light:bg-amber-50 light:border-amber-200 dark:bg-amber-500/[0.08] dark:border-amber-500/25",
    outline: "ring-amber-500/10 light:border-amber-300 dark:border-amber-500/40",
    tile:
      "bg-gradient-to-br light:from-amber-100 light:via-amber-50 light:to-white light:ring-amber-200 dark:from-amber-400/25 dark:via-amber-600/10 dark:to-amber-950/25 dark:ring-amber-400/25",
    dot: "light:bg-amber-500 dark:bg-amber-400",
  },
  green: {
    text: "light:text-emerald-700 dark:text-emerald-300",
    panel: "light:bg-emerald-50 light:border-emerald-200 dark:bg-emerald-500/[0.08] dark:border-emerald-500/25",
    outline: "ring-emerald-500/10 light:border-emerald-300 dark:border-emerald-500/40",
    tile:
      "bg-gradient-to-br light:from-emerald-100 light:via-emerald-50 light:to-white light:ring-emerald-200 dark:from-emerald-400/25 dark:via-emerald-600/10 dark:to-emerald-950/25 dark:ring-emerald-400/25",
    dot: "light:bg-emerald-500 dark:bg-emerald-400",
  },
  grey: {
    text: "light:text-zinc-700 dark:text-zinc-200",
    panel: "light:bg-zinc-50 light:border-zinc-200 dark:bg-zinc-500/[0.08] dark:border-zinc-500/25",
    outline: "ring-zinc-500/10 light:border-zinc-300 dark:border-zinc-600/50",
    tile:
      "bg-gradient-to-br light:from-zinc-100 light:via-zinc-50 light:to-white light:ring-zinc-200 dark:from-zinc-500/25 dark:via-zinc-700/15 dark:to-zinc-900/30 dark:ring-zinc-400/20",
    dot: "bg-zinc-400",
  },
};

export function toneClasses(tone: StatusTone): ToneClasses {
  return tones[tone];
}
