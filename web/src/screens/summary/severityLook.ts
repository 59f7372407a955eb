// The colours of the detail views: a colour per severity, the score bands and
// the event levels, in the dark and the light theme.
import type { Band, KnownSeverity, LevelBand } from "./severity";

interface SeverityLook {
  text: string;
  bar: string;
}

const severities: Record<KnownSeverity | "other", { dark: SeverityLook; light: SeverityLook }> = {
  critical: { dark: { text: "text-red-400", bar: "bg-red-500" }, light: { text: "text-red-600", bar: "bg-red-500" } },
  high: { dark: { text: "text-orange-400", bar: "bg-orange-500" }, light: { text: "text-orange-600", bar: "bg-orange-500" } },
  medium: { dark: { text: "text-amber-400", bar: "bg-amber-500" }, light: { text: "text-amber-600", bar: "bg-amber-500" } },
  low: { dark: { text: "text-yellow-300", bar: "bg-yellow-400" }, light: { text: "text-yellow-700", bar: "bg-yellow-500" } },
  other: { dark: { text: "text-slate-300", bar: "bg-slate-500" }, light: { text: "text-slate-600", bar: "bg-slate-400" } },
};

export function severityLook(severity: KnownSeverity | "other", dark: boolean): SeverityLook {
  return dark ? severities[severity].dark : severities[severity].light;
}

const bands: Record<Band, { dark: SeverityLook & { pill: string }; light: SeverityLook & { pill: string } }> = {
  emerald: {
    dark: { text: "text-emerald-400", bar: "bg-emerald-500", pill: "border-emerald-500/40 bg-emerald-500/10 text-emerald-300" },
    light: { text: "text-emerald-700", bar: "bg-emerald-500", pill: "border-emerald-300 bg-emerald-50 text-emerald-800" },
  },
  amber: {
    dark: { text: "text-amber-400", bar: "bg-amber-500", pill: "border-amber-500/40 bg-amber-500/10 text-amber-300" },
    light: { text: "text-amber-700", bar: "bg-amber-500", pill: "border-amber-300 bg-amber-50 text-amber-800" },
  },
  red: {
    dark: { text: "text-red-400", bar: "bg-red-500", pill: "border-red-500/40 bg-red-500/10 text-red-300" },
    light: { text: "text-red-700", bar: "bg-red-500", pill: "border-red-300 bg-red-50 text-red-800" },
  },
};

export function bandLook(band: Band, dark: boolean) {
  return dark ? bands[band].dark : bands[band].light;
}

export function levelBadgeClass(band: LevelBand, dark: boolean): string {
  if (band === "red") return dark ? "bg-red-500/15 text-red-300 ring-red-500/30" : "bg-red-50 text-red-700 ring-red-200";
  if (band === "amber")
    return dark ? "bg-amber-500/15 text-amber-300 ring-amber-500/30" : "bg-amber-50 text-amber-800 ring-amber-200";
  return dark ? "bg-zinc-800 text-zinc-400 ring-zinc-700" : "bg-zinc-100 text-zinc-600 ring-zinc-200";
}
