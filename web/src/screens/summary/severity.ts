// How the detail views read the portal's vulnerability, compliance and NIS2
// figures: severity names in the portal's several spellings, the breakdown
// with its bars, the compliance score and the colour bands.
import { finiteOrZero, ownValue } from "../../portal/summaryFigures";

export const k_known_severities = ["critical", "high", "medium", "low"] as const;
export type KnownSeverity = (typeof k_known_severities)[number];

const isKnown = (text: string): text is KnownSeverity => (k_known_severities as readonly string[]).includes(text);

// "Critical", "CRIT", "alta", "Media", "baja" and the like as one of the four
// names; any other text comes back lower-cased.
export function normalizeSeverity(text: string): string {
  const s = text.trim().toLowerCase();
  if (s.startsWith("crit")) return "critical";
  if (s.startsWith("high") || s === "alta") return "high";
  if (s.startsWith("med") || s === "media") return "medium";
  if (s.startsWith("low") || s === "baja") return "low";
  return s;
}

const capitalised = (key: string): string => key.charAt(0).toUpperCase() + key.slice(1);

// A bar's width in whole per cent of `of`, kept inside the track.
export function barPercent(value: number, of: number): number {
  if (!(of > 0)) return 0;
  return Math.min(100, Math.max(0, Math.round((value / of) * 100)));
}

export interface SeverityTile {
  severity: KnownSeverity;
  count: number;
  bar: number;
}

export interface SeverityBreakdown {
  tiles: SeverityTile[];
  // Severities the page has no tile for, with a count above 0.
  others: { label: string; count: number }[];
  // Every key's count, the odd spellings included.
  total: number;
}

export function severityBreakdown(bySeverity: Readonly<Record<string, unknown>> | null | undefined): SeverityBreakdown {
  const record = bySeverity !== null && typeof bySeverity === "object" ? bySeverity : {};
  const keys = Object.keys(record);
  const counts = k_known_severities.map((severity) => {
    const lower = ownValue(record, severity);
    return Number.isFinite(lower) ? (lower as number) : finiteOrZero(ownValue(record, capitalised(severity)));
  });
  const others = keys
    .filter((key) => !isKnown(normalizeSeverity(key)))
    .map((key) => ({ label: capitalised(key), count: finiteOrZero(record[key]) }))
    .filter((row) => row.count > 0);
  const total = keys.reduce((sum, key) => sum + finiteOrZero(record[key]), 0);
  const largest = Math.max(1, ...counts, ...others.map((row) => row.count));
  return {
    tiles: k_known_severities.map((severity, i) => ({ severity, count: counts[i], bar: barPercent(counts[i], largest) })),
    others,
    total,
  };
}

export type Band = "emerald" | "amber" | "red";

// The share of passed checks in whole per cent; 0 without checks.
export function complianceScore(pass: number, total: number): number {
  return total > 0 ? Math.round((pass / total) * 100) : 0;
}

export function scoreBand(score: number): Band {
  if (score >= 80) return "emerald";
  if (score >= 50) return "amber";
  return "red";
}

export type LevelBand = "red" | "amber" | "muted";

export function eventLevelBand(level: number): LevelBand {
  if (level >= 10) return "red";
  if (level >= 7) return "amber";
  return "muted";
}

// A NIS2 measure's score: "67%" for 66.6, "—" when the portal sent none.
export function measureScoreText(score: unknown): string {
  return typeof score === "number" && Number.isFinite(score) ? `${Math.round(score)}%` : "—";
}

// The compliance row statuses that read as passed.
export function isPassingStatus(status: string): boolean {
  const lower = status.toLowerCase();
  return lower.includes("ok") || lower.includes("pass");
}
