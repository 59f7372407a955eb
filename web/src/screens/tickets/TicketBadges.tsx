// The status and priority of a ticket as tinted badges; a value the page has
// no text for is drawn in neutral grey as a plain word, never as a key.
import { useSettings } from "../../settings/SettingsProvider";

type Tone = "blue" | "amber" | "emerald" | "slate" | "red" | "orange" | "lightSlate" | "neutral";

const tones: Record<Tone, string> = {
  blue: "light:bg-blue-50 light:text-blue-800 light:ring-blue-300 dark:bg-blue-500/15 dark:text-blue-300 dark:ring-blue-400/35",
  amber: "light:bg-amber-50 light:text-amber-900 light:ring-amber-300 dark:bg-amber-400/15 dark:text-amber-200 dark:ring-amber-300/35",
  emerald: "light:bg-emerald-50 light:text-emerald-800 light:ring-emerald-300 dark:bg-emerald-500/15 dark:text-emerald-300 dark:ring-emerald-400/35",
  slate: "light:bg-slate-100 light:text-slate-800 light:ring-slate-300 dark:bg-slate-500/20 dark:text-slate-200 dark:ring-slate-400/35",
  red: "light:bg-red-50 light:text-red-800 light:ring-red-300 dark:bg-red-500/15 dark:text-red-300 dark:ring-red-400/35",
  orange: "light:bg-orange-50 light:text-orange-800 light:ring-orange-300 dark:bg-orange-500/15 dark:text-orange-300 dark:ring-orange-400/35",
  lightSlate: "light:bg-slate-50 light:text-slate-600 light:ring-slate-200 dark:bg-slate-400/10 dark:text-slate-300 dark:ring-slate-400/25",
  neutral: "light:bg-zinc-100 light:text-zinc-700 light:ring-zinc-300 dark:bg-zinc-500/15 dark:text-zinc-300 dark:ring-zinc-400/30",
};

const statusTones: Record<string, Tone> = { OPEN: "blue", IN_PROGRESS: "amber", RESOLVED: "emerald", CLOSED: "slate" };
const priorityTones: Record<string, Tone> = { CRITICAL: "red", HIGH: "orange", NORMAL: "slate", LOW: "lightSlate" };

function Badge({ label, tone }: { label: string; tone: Tone }) {
  const look = tones[tone];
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
