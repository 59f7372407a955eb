// The status and priority of a ticket as tinted badges; a value the page has
// no text for is drawn in neutral grey as a plain word, never as a key.
import { useSettings } from "../../settings/SettingsProvider";

type Tone = "blue" | "amber" | "emerald" | "slate" | "red" | "orange" | "lightSlate" | "neutral";

const tones: Record<Tone, { dark: string; light: string }> = {
  blue: { dark: "bg-blue-500/15 text-blue-300 ring-blue-400/35", light: "bg-blue-50 text-blue-800 ring-blue-300" },
  amber: { dark: "bg-amber-400/15 text-amber-200 ring-amber-300/35", light: "bg-amber-50 text-amber-900 ring-amber-300" },
  emerald: {
    dark: "bg-emerald-500/15 text-emerald-300 ring-emerald-400/35",
    light: "bg-emerald-50 text-emerald-800 ring-emerald-300",
  },
  slate: { dark: "bg-slate-500/20 text-slate-200 ring-slate-400/35", light: "bg-slate-100 text-slate-800 ring-slate-300" },
  red: { dark: "bg-red-500/15 text-red-300 ring-red-400/35", light: "bg-red-50 text-red-800 ring-red-300" },
  orange: {
    dark: "bg-orange-500/15 text-orange-300 ring-orange-400/35",
    light: "bg-orange-50 text-orange-800 ring-orange-300",
  },
  lightSlate: {
    dark: "bg-slate-400/10 text-slate-300 ring-slate-400/25",
    light: "bg-slate-50 text-slate-600 ring-slate-200",
  },
  neutral: { dark: "bg-zinc-500/15 text-zinc-300 ring-zinc-400/30", light: "bg-zinc-100 text-zinc-700 ring-zinc-300" },
};

const statusTones: Record<string, Tone> = { OPEN: "blue", IN_PROGRESS: "amber", RESOLVED: "emerald", CLOSED: "slate" };
const priorityTones: Record<string, Tone> = { CRITICAL: "red", HIGH: "orange", NORMAL: "slate", LOW: "lightSlate" };

function Badge({ label, tone }: { label: string; tone: Tone }) {
  const { resolvedDark } = useSettings();
  const look = resolvedDark ? tones[tone].dark : tones[tone].light;
  return (
    <span className={`inline-flex max-w-full items-center truncate rounded-full px-2 py-0.5 text-[11px] font-semibold ring-1 ring-inset ${look}`}>
      {label}
    </span>
  );
}

// The portal's own value as a word: "ON_HOLD" reads "On hold".
export function readableValue(value: string): string {
  const words = value.replace(/[\s_-]+/g, " ").trim().toLowerCase();
  return words === "" ? "—" : words[0].toUpperCase() + words.slice(1);
}

function useValueLabel(family: string, value: string): string {
  const { t } = useSettings();
  const key = family + value;
  const text = t(key);
  return text === key ? readableValue(value) : text;
}

export function StatusBadge({ value }: { value: string }) {
  const label = useValueLabel("tickets.status.", value);
  return <Badge label={label} tone={Object.hasOwn(statusTones, value) ? statusTones[value] : "neutral"} />;
}

export function PriorityBadge({ value }: { value: string }) {
  const label = useValueLabel("tickets.priority.", value);
  return <Badge label={label} tone={Object.hasOwn(priorityTones, value) ? priorityTones[value] : "neutral"} />;
}
