// Security Health's verdicts: the overall state, the core status heading, the
// vulnerability buckets and the month's event count, from the agent state and
// the local checks.
import { isFullyProtected } from "../../agent/statusRules";
import type { LiveSignalsState } from "../../portal/liveSignals";
import { finiteNumber } from "../../portal/replyFields";
import type { DeviceStatsState, SecuritySummaryState } from "../../portal/summaryPolls";
import { hasSyncError, type PortalSyncState } from "../../portal/syncState";
import type { PostureCheck } from "./postureChecks";

// `unavailable`: the local checks could not be run (the snapshot command was
// rejected) and none runs now; saying "checking" then would wait for nothing.
export type OverallHealth = "secure" | "at_risk" | "checking" | "unavailable";

// Where the local checks stand: whether a run is under way (a refresh, or any
// check loading), and whether the latest full refresh was rejected.
export interface PostureRead {
  loading: boolean;
  readFailed: boolean;
}

// What the verdicts read of the agent state.
export interface HealthInputs {
  networkIsolated: boolean;
  portalSync: PortalSyncState;
  hardwareStats: DeviceStatsState;
  securitySummary: SecuritySummaryState;
  wazuhServiceRunning: boolean;
}

export function overallHealth(
  agent: HealthInputs,
  checks: readonly PostureCheck[],
  posture: PostureRead,
): OverallHealth {
  const { networkIsolated, portalSync, hardwareStats, securitySummary, wazuhServiceRunning } = agent;
  if (
    networkIsolated ||
    hasSyncError(portalSync) ||
    securitySummary.status === "error" ||
    checks.some((c) => c.status === "issue" || c.status === "warn")
  ) {
    return "at_risk";
  }
  const synced = portalSync.updatedAt > 0;
  if (synced && !isFullyProtected(networkIsolated, portalSync, hardwareStats, wazuhServiceRunning)) return "at_risk";
  const loading = posture.loading || checks.some((c) => c.status === "loading");
  if (loading) return "checking";
  if (posture.readFailed) return "unavailable";
  if (
    // Before the first run has started.
    checks.every((c) => c.status === "unknown") ||
    !synced ||
    securitySummary.status === "loading" ||
    securitySummary.status === "idle"
  ) {
    return "checking";
  }
  return "secure";
}

export type CoreStatus = "isolated" | "active" | "noTelemetry" | "degraded";

export function coreStatus(agent: HealthInputs): CoreStatus {
  const { networkIsolated, portalSync, hardwareStats, wazuhServiceRunning } = agent;
  if (networkIsolated) return "isolated";
  if (isFullyProtected(networkIsolated, portalSync, hardwareStats, wazuhServiceRunning)) return "active";
  if (portalSync.updatedAt === 0 && !portalSync.wazuh && !hasSyncError(portalSync)) return "noTelemetry";
  return "degraded";
}

export interface BucketCounts {
  critical: number;
  improvements: number;
  complianceFail: number;
  healthyEarned: boolean;
}

// Until the summary has been read, nothing is counted and the healthy card is
// not earned.
export function bucketCounts(summary: SecuritySummaryState): BucketCounts {
  if (summary.status !== "ok") return { critical: 0, improvements: 0, complianceFail: 0, healthyEarned: false };
  const severity = summary.vulnerabilities.bySeverity;
  const count = (key: string) => finiteNumber(severity[key]) ?? 0;
  const critical = count("critical") + count("high");
  const improvements = count("medium") + count("low");
  const complianceFail = finiteNumber(summary.compliance?.totals?.fail) ?? 0;
  return { critical, improvements, complianceFail, healthyEarned: critical === 0 && improvements === 0 && complianceFail === 0 };
}

// The feed's events of the current calendar month, in local time.
export function eventsThisMonth(liveEvents: LiveSignalsState, now: number = Date.now()): number {
  if (liveEvents.status !== "ok") return 0;
  const today = new Date(now);
  return liveEvents.events.filter((event) => {
    const at = new Date(event.ts);
    return at.getFullYear() === today.getFullYear() && at.getMonth() === today.getMonth();
  }).length;
}
