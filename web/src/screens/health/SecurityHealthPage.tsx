// Security Health: the six local posture checks with their fix guidance, the
// portal's view of this device and one overall verdict.
import { useCallback, useContext, useEffect, useId, useRef, useState } from "react";
import { AgentContext, type AgentValue } from "../../agent/AgentProvider";
import { invoke, type PostureSnapshot } from "../../native";
import { initialPortalSyncState } from "../../portal/syncState";
import { useSettings } from "../../settings/SettingsProvider";
import { PageHeader, SurfaceCard } from "../../ui";
import { FailedChecksList, FullySecureHero, PassedChecksList } from "./CheckLists";
import { CoreStatusCard } from "./CoreStatusCard";
import { HealthStatusBar } from "./HealthStatusBar";
import { coreStatus, overallHealth } from "./healthStatus";
import { IncidentDeadlinesCard } from "./IncidentDeadlinesCard";
import { PlanCard } from "./PlanCard";
import {
  allChecksPass,
  checksFromSnapshot,
  checksWithStatus,
  postureCheckIds,
  postureCheckStatus,
  splitChecks,
  type PostureCheck,
  type PostureCheckId,
  type PostureCheckStatus,
} from "./postureChecks";
import { RemediationDialog } from "./RemediationDialog";
import { BucketGuidanceDialog, VulnerabilityBuckets, type Bucket } from "./VulnerabilityBuckets";
import { formatDateTime } from "../../i18n/dateTime";

export type HealthAgentView = Pick<
  AgentValue,
  | "networkIsolated"
  | "lastScanAt"
  | "wazuhServiceRunning"
  | "portalSync"
  | "hardwareStats"
  | "securitySummary"
  | "nis2Summary"
  | "liveEvents"
>;

// A device without an enrolment has no agent state: nothing synced, nothing
// read from the portal; the local checks still run.
const k_no_agent_state: HealthAgentView = {
  networkIsolated: false,
  lastScanAt: null,
  wazuhServiceRunning: false,
  portalSync: initialPortalSyncState,
  hardwareStats: { status: "idle" },
  securitySummary: { status: "idle" },
  nis2Summary: { status: "idle" },
  liveEvents: { status: "idle" },
};

const snapshot = () => invoke<Partial<PostureSnapshot> | null>("get_security_posture_snapshot");

// The checks and the two ways of running them. Each run writes only its own
// checks when its answer arrives, so a refresh and a verification may overlap
// (the later answer wins); answers after the page was left are dropped.
function usePostureChecks() {
  const [checks, setChecks] = useState<PostureCheck[]>(() => checksWithStatus("unknown"));
  const [running, setRunning] = useState(false);
  const [lastRefreshAt, setLastRefreshAt] = useState<number | null>(null);
  // The checks whose latest run was rejected. None of them may count as
  // passing, whatever it was read as before: the page says that the checks
  // could not be run until a run of them answers.
  const [unread, setUnread] = useState<ReadonlySet<PostureCheckId>>(() => new Set());
  // What each check was last read as, for a verification that is rejected:
  // the check stays where it stood (a failing check in its list, with its fix)
  // rather than leave both lists as if it had been fixed.
  const lastRead = useRef(new Map<PostureCheckId, PostureCheckStatus>());
  const alive = useRef(true);
  const refreshing = useRef(false);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const refresh = useCallback(async () => {
    if (refreshing.current) return;
    refreshing.current = true;
    setRunning(true);
    setUnread(new Set());
    setChecks(checksWithStatus("loading"));
    let next: PostureCheck[] | null;
    try {
      next = checksFromSnapshot(await snapshot());
    } catch {
      next = null;
    }
    refreshing.current = false;
    if (!alive.current) return;
    if (next === null) {
      // The checks read as unknown until a later run succeeds; the page says
      // they could not be run, in its own words rather than the tool's.
      lastRead.current.clear();
      setChecks(checksWithStatus("unknown"));
      setUnread(new Set(postureCheckIds));
    } else {
      for (const check of next) lastRead.current.set(check.id, check.status);
      setChecks(next);
      setUnread(new Set());
    }
    setLastRefreshAt(Date.now());
    setRunning(false);
  }, []);

  const verify = useCallback(async (id: PostureCheckId): Promise<PostureCheckStatus> => {
    const setOne = (status: PostureCheckStatus) =>
      setChecks((current) => current.map((check) => (check.id === id ? { id, status } : check)));
    setOne("loading");
    let status: PostureCheckStatus | null;
    try {
      status = postureCheckStatus(id, await snapshot());
    } catch {
      status = null;
    }
    if (!alive.current) return status ?? "unknown";
    setUnread((current) => {
      const next = new Set(current);
      if (status === null) next.add(id);
      else next.delete(id);
      return next;
    });
    if (status === null) {
      setOne(lastRead.current.get(id) ?? "unknown");
      // Not verified: the dialog stays open with its button usable again.
      return "unknown";
    }
    lastRead.current.set(id, status);
    setOne(status);
    return status;
  }, []);

  // The first full refresh starts as soon as the page is shown; that it sets
  // its checks loading from the effect is the point.
  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void refresh();
  }, [refresh]);

  return { checks, running, readFailed: unread.size > 0, lastRefreshAt, refresh, verify };
}

export function SecurityHealthPage() {
  const { t, language, mutedTextClass } = useSettings();
  const agent = useContext(AgentContext) ?? k_no_agent_state;
  const { checks, running, readFailed, lastRefreshAt, refresh, verify } = usePostureChecks();
  const [openCheck, setOpenCheck] = useState<PostureCheckId | null>(null);
  // Each opening of the remediation dialog starts it afresh.
  const [openCount, setOpenCount] = useState(0);
  const [openBucket, setOpenBucket] = useState<Bucket | null>(null);
  const [heroDetailsOpen, setHeroDetailsOpen] = useState(false);
  // The passed list's open state, decided when the list is first shown (open
  // when nothing failed then) and changed only by the user: a refresh, which
  // hides the list while its checks run, leaves it as it was.
  const [passedOpen, setPassedOpen] = useState<boolean | null>(null);
  const titleId = useId();

  const loading = running || checks.some((c) => c.status === "loading");
  const state = overallHealth(agent, checks, { loading, readFailed });
  const { failed, passed } = splitChecks(checks);
  // The hero says every local check passes: not while one could not be run.
  const allPass = allChecksPass(checks) && !readFailed;
  if (passedOpen === null && !allPass && passed.length > 0) setPassedOpen(failed.length === 0);

  const fixNow = (id: PostureCheckId) => {
    setOpenCount((n) => n + 1);
    setOpenCheck(id);
  };

  return (
    <section aria-labelledby={titleId} data-screen="security" className="flex flex-col gap-5">
      <PageHeader id={titleId} title={t("health.pageTitle")} flush />
      <HealthStatusBar state={state} />
      <CoreStatusCard status={coreStatus(agent)} />
      <VulnerabilityBuckets securitySummary={agent.securitySummary} onHowToFix={setOpenBucket} />
      <PlanCard
        lastScanAt={agent.lastScanAt}
        liveEvents={agent.liveEvents}
        nis2Summary={agent.nis2Summary}
        running={running}
        onRefresh={() => void refresh()}
      />
      <IncidentDeadlinesCard />
      {allPass ? (
        <>
          <FullySecureHero onViewDetails={() => setHeroDetailsOpen(true)} />
          {heroDetailsOpen && <PassedChecksList passed={passed} open={true} onToggle={setHeroDetailsOpen} />}
        </>
      ) : (
        <>
          <FailedChecksList failed={failed} onFixNow={fixNow} />
          {passed.length > 0 && <PassedChecksList passed={passed} open={passedOpen ?? failed.length === 0} onToggle={setPassedOpen} />}
          {failed.length === 0 && passed.length === 0 && loading && <ChecksPending />}
        </>
      )}
      {readFailed && !loading && <ChecksFailed />}
      {lastRefreshAt !== null && (
        <p className={`text-center text-xs ${mutedTextClass}`}>
          {`${t("securityStatus.lastChecked")} ${formatDateTime(lastRefreshAt, language)}`}
        </p>
      )}
      <RemediationDialog key={openCount} checkId={openCheck} onClose={() => setOpenCheck(null)} onVerify={verify} />
      <BucketGuidanceDialog bucket={openBucket} onClose={() => setOpenBucket(null)} />
    </section>
  );
}

// The latest run of some check could not run it: said where the lists stand,
// whatever the status bar shows (an isolated network, or a check still
// failing from its last read, keeps it on "at risk").
function ChecksFailed() {
  const { t } = useSettings();
  const look = "light:border-amber-300 light:bg-amber-50 light:text-amber-900 dark:border-amber-500/40 dark:bg-amber-500/10 dark:text-amber-100";
  return (
    <p data-testid="checks-failed" className={`rounded-2xl border px-4 py-3 text-sm ${look}`}>
      {t("health.checksFailed")}
    </p>
  );
}

// While the checks run and none has an answer yet, their place is held.
function ChecksPending() {
  const bar = "light:bg-zinc-200/80 dark:bg-zinc-800/70";
  return (
    <SurfaceCard padding="md">
      <div aria-hidden data-testid="checks-pending" className="flex flex-col gap-3 motion-safe:animate-pulse">
        <div className={`h-3 w-1/3 rounded-full ${bar}`} />
        <div className={`h-2.5 w-4/5 rounded-full ${bar} opacity-70`} />
        <div className={`h-2.5 w-3/5 rounded-full ${bar} opacity-70`} />
      </div>
    </SurfaceCard>
  );
}
