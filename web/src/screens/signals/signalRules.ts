// What the Signals page decides about its list: the severity bands, the date
// ranges (local calendar dates), the filters, the sort and which signals merit
// a portal risk. Plain functions; the page only renders their results.
import type { SignalEvent } from "../../portal/liveSignals";

export type SeverityBand = "critical" | "high" | "medium" | "low" | "info";
export type SeverityFilter = "all" | "critical" | "high" | "medium" | "low";
export type SortKey = "time_desc" | "time_asc" | "risk_desc" | "risk_asc";
export type RangeMode = "computed" | "preset-7" | "preset-30" | "preset-90" | "preset-all" | "custom";
export type RangePreset = 7 | 30 | 90 | "all";

export interface BandInfo {
  band: SeverityBand;
  rank: number;
  shortKey: string;
  longKey: string;
}

const bands: readonly (BandInfo & { min: number })[] = [
  { min: 13, band: "critical", rank: 4, shortKey: "security.sevCrit", longKey: "security.sevCritLong" },
  { min: 10, band: "high", rank: 3, shortKey: "security.sevHigh", longKey: "security.sevHighLong" },
  { min: 7, band: "medium", rank: 2, shortKey: "security.sevMed", longKey: "security.sevMedLong" },
  { min: 4, band: "low", rank: 1, shortKey: "security.sevLow", longKey: "security.sevLowLong" },
];
const info: BandInfo = { band: "info", rank: 0, shortKey: "logs.sevInfo", longKey: "logs.sevInformationalLong" };

export function severityBand(level: number): BandInfo {
  const found = bands.find((b) => level >= b.min);
  return found ? { band: found.band, rank: found.rank, shortKey: found.shortKey, longKey: found.longKey } : info;
}

// ------------------------------------------------------------------ ranges

export interface DateRange {
  // Local calendar dates, YYYY-MM-DD; either may be empty.
  from: string;
  to: string;
}

export const k_empty_range: DateRange = { from: "", to: "" };

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

export function localDateText(ms: number): string {
  const d = new Date(ms);
  return `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

// The start of the local day after the one `ms` falls in: through the local
// calendar, so a day of 23 or 25 hours still ends at its midnight.
export function nextLocalMidnight(ms: number): number {
  const d = new Date(ms);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1).getTime();
}

function parseDateText(text: string): [number, number, number] | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  return m ? [Number(m[1]), Number(m[2]) - 1, Number(m[3])] : null;
}

// A calendar date moved by whole days (through the local calendar, so a
// change of daylight saving time does not shift it).
export function shiftDate(text: string, days: number): string {
  const parts = parseDateText(text);
  if (!parts) return text;
  const [y, m, d] = parts;
  return localDateText(new Date(y, m, d + days).getTime());
}

function oldestDate(events: readonly SignalEvent[]): string | null {
  if (events.length === 0) return null;
  let min = Infinity;
  for (const e of events) if (e.ts < min) min = e.ts;
  return localDateText(min);
}

// The last seven days, no further back than the oldest loaded signal.
export function defaultSignalRange(events: readonly SignalEvent[], now: number): DateRange {
  const oldest = oldestDate(events);
  if (oldest === null) return k_empty_range;
  const today = localDateText(now);
  let from = shiftDate(today, -6);
  if (oldest > from) from = oldest;
  if (from > today) from = today;
  return { from, to: today };
}

export function presetSignalRange(events: readonly SignalEvent[], preset: RangePreset, now: number): DateRange {
  const oldest = oldestDate(events);
  if (oldest === null) return k_empty_range;
  const today = localDateText(now);
  if (preset === "all") return { from: oldest, to: today };
  let from = shiftDate(today, -(preset - 1));
  if (oldest > from) from = oldest;
  return { from, to: today };
}

export function presetOfMode(mode: RangeMode): RangePreset | null {
  switch (mode) {
    case "preset-7":
      return 7;
    case "preset-30":
      return 30;
    case "preset-90":
      return 90;
    case "preset-all":
      return "all";
    default:
      return null;
  }
}

// ------------------------------------------------------------------ the list

function inRange(events: readonly SignalEvent[], range: DateRange): readonly SignalEvent[] {
  const from = parseDateText(range.from);
  const to = parseDateText(range.to);
  if (!from || !to) return events;
  const start = new Date(from[0], from[1], from[2], 0, 0, 0, 0).getTime();
  const end = new Date(to[0], to[1], to[2], 23, 59, 59, 999).getTime();
  return events.filter((e) => e.ts >= start && e.ts <= end);
}

function matchesSeverity(level: number, filter: SeverityFilter): boolean {
  if (filter === "all") return true;
  const band = severityBand(level).band;
  return filter === "low" ? band === "low" || band === "info" : band === filter;
}

const comparators: Record<SortKey, (a: SignalEvent, b: SignalEvent) => number> = {
  time_desc: (a, b) => b.ts - a.ts,
  time_asc: (a, b) => a.ts - b.ts,
  risk_desc: (a, b) => severityBand(b.level).rank - severityBand(a.level).rank || b.level - a.level || b.ts - a.ts,
  risk_asc: (a, b) => severityBand(a.level).rank - severityBand(b.level).rank || a.level - b.level || a.ts - b.ts,
};

export interface ListStages {
  inRange: readonly SignalEvent[];
  shown: readonly SignalEvent[];
}

// The range filter, the severity filter and the sort (stable: equal keys keep
// the feed's order). The range stage is returned too, for the page's empty texts.
export function signalListStages(
  events: readonly SignalEvent[],
  range: DateRange,
  severity: SeverityFilter,
  sort: SortKey,
): ListStages {
  const ranged = inRange(events, range);
  const filtered = severity === "all" ? [...ranged] : ranged.filter((e) => matchesSeverity(e.level, severity));
  return { inRange: ranged, shown: filtered.sort(comparators[sort]) };
}

// ------------------------------------------------------------------ risks

const routinePhrases = [
  "wazuh agent",
  "workstation logon success",
  "special privileges assigned",
  "new windows service created",
  "windows installer",
  "software protection service",
  "windows search service",
  "the windows search service",
  "wsearch",
  "user logoff",
  "logged off",
  "non service account logged off",
  "service logon event",
  "windows system error",
  "windows application error",
  "the open procedure for service remote access",
];

const routineRuleIds = new Set([
  "503",
  "506",
  "60118",
  "60137",
  "60635",
  "60642",
  "60668",
  "60775",
  "61060",
  "61102",
  "61138",
  "67023",
  "67024",
  "67028",
]);

// Worth a portal risk: level 8 or more, and not one of the everyday events.
export function isRiskWorthy(event: Pick<SignalEvent, "level" | "rule" | "ruleId">): boolean {
  if (event.level < 8) return false;
  const rule = event.rule.toLowerCase();
  if (routinePhrases.some((p) => rule.includes(p))) return false;
  return event.ruleId === undefined || !routineRuleIds.has(event.ruleId);
}

// The figures of the range hint: the portal's retention, else its window in
// days, else a year; and its row limit, else the feed's.
export function rangeHintFigures(state: { retentionDays?: number; windowHours?: number; maxRows?: number }): {
  days: number;
  limit: number;
} {
  const days =
    state.retentionDays ?? (state.windowHours !== undefined ? Math.max(1, Math.round(state.windowHours / 24)) : 365);
  return { days, limit: state.maxRows ?? 15_000 };
}
