// The figures and tones read from the portal summaries the agent state holds,
// for the dashboard's summary cards and the summary detail view.

// A count the portal sent as anything but a finite number counts as 0.
export function finiteOrZero(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

export type CardTone = "red" | "amber" | "emerald" | "neutral";

export interface SeverityCounts {
  critical: number;
  high: number;
  medium: number;
  low: number;
}

// Own keys only, so "constructor" or "__proto__" in a portal reply read as
// nothing.
export function ownValue(record: Readonly<Record<string, unknown>> | null | undefined, key: string): unknown {
  return record !== null && typeof record === "object" && Object.hasOwn(record, key) ? record[key] : undefined;
}

// Only the exact lower-case keys count on the card; the detail view reads more.
export function severityCounts(bySeverity: Readonly<Record<string, unknown>> | null | undefined): SeverityCounts {
  return {
    critical: finiteOrZero(ownValue(bySeverity, "critical")),
    high: finiteOrZero(ownValue(bySeverity, "high")),
    medium: finiteOrZero(ownValue(bySeverity, "medium")),
    low: finiteOrZero(ownValue(bySeverity, "low")),
  };
}

export function vulnerabilityTotal(c: SeverityCounts): number {
  return c.critical + c.high + c.medium + c.low;
}

// Low findings alone leave the card green.
export function vulnerabilityTone(c: SeverityCounts): CardTone {
  if (c.critical > 0 || c.high > 0) return "red";
  if (c.medium > 0) return "amber";
  return "emerald";
}

export interface ComplianceTotals {
  pass: number;
  fail: number;
  invalid: number;
  total: number;
}

export function complianceTotals(totals: Readonly<Record<string, unknown>> | null | undefined): ComplianceTotals {
  return {
    pass: finiteOrZero(ownValue(totals, "pass")),
    fail: finiteOrZero(ownValue(totals, "fail")),
    invalid: finiteOrZero(ownValue(totals, "invalid")),
    total: finiteOrZero(ownValue(totals, "total")),
  };
}

export const complianceTone = (totals: ComplianceTotals): CardTone => (totals.fail > 0 ? "amber" : "emerald");

// "73%" for 72.5: the organisation's score as a whole per cent.
export const percentText = (score: number): string => `${Math.round(finiteOrZero(score))}%`;
