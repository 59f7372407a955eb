// The agent context: the state every screen of an enrolled device reads, and
// the background work that feeds it (the Wazuh service poll and start-up
// configuration, the portal sync loop, the portal polls, the live signals
// feed, the scheduled check, the tray colour and the update notices). All of it
// ends when the provider unmounts, and results that arrive later are dropped.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type Dispatch,
  type ReactNode,
  type SetStateAction,
} from "react";
import { translate, type Language } from "../i18n/translate";
import { invoke, rejectionText } from "../native";
import { checkPortalRelease, k_app_version, k_release_check_period_ms, type AppRelease } from "../portal/appRelease";
import { readDeviceToken } from "../portal/deviceToken";
import { endEnrolmentAfterNotFound } from "../portal/enrollment";
import { k_live_signals_period_ms, pollLiveSignals, type LiveSignalsState } from "../portal/liveSignals";
import { runPortalSync } from "../portal/runPortalSync";
import { samePortalReading } from "../portal/samePortalReading";
import {
  k_nis2_period_ms,
  k_stats_period_ms,
  k_summary_period_ms,
  pollDeviceStats,
  pollNis2Summary,
  pollSecuritySummary,
  type DeviceStatsState,
  type Nis2SummaryState,
  type SecuritySummaryState,
} from "../portal/summaryPolls";
import { repeatInTurn } from "../portal/repeatInTurn";
import { newSyncLoopMemory, portalSyncLoop } from "../portal/syncLoop";
import { initialPortalSyncState, mergeSyncResult, type PortalSyncState } from "../portal/syncState";
import type { SyncOutcome } from "../portal/syncReply";
import { useSettings } from "../settings/SettingsProvider";
import type { ScanSchedule } from "../settings/settingsStore";
import {
  readDismissedRelease,
  readDismissedUpdate,
  readIsolated,
  readLastScanAt,
  writeDismissedRelease,
  writeDismissedUpdate,
  writeIsolated,
  writeLastScanAt,
} from "./agentStore";
import { onAppUpdate } from "./appUpdateEvents";
import { k_notification_title, notifyOs } from "./notifyOs";
import { trayStatus } from "./statusRules";
import { applyWazuhStartupConfig, wazuhStartupDelay } from "./wazuhBootstrap";

export interface UpdateNudge {
  version: string;
  body?: string;
}

export interface PortalReleaseNudge {
  latestVersion: string;
  currentVersion: string;
  windowsUrl?: string;
  macOsArm64Url?: string;
  macOsX64Url?: string;
  portalHomeUrl?: string;
}

export interface AgentValue {
  portalSync: PortalSyncState;
  // The last check (ms since the epoch), or null.
  lastScanAt: number | null;
  networkIsolated: boolean;
  // A restore of the network sent and not yet answered.
  networkRestoring: boolean;
  // The native error of the last failed restore (the banner shows it as the
  // detail of its translated failure text); null when none.
  networkRestoreError: string | null;
  hardwareStats: DeviceStatsState;
  securitySummary: SecuritySummaryState;
  nis2Summary: Nis2SummaryState;
  liveEvents: LiveSignalsState;
  restoreNetwork: () => Promise<void>;
  veyraUpdateNudge: UpdateNudge | null;
  portalReleaseNudge: PortalReleaseNudge | null;
  dismissVeyraUpdateNudge: () => void;
  dismissPortalReleaseNudge: () => void;
  wazuhServiceRunning: boolean;
  // Calls `listener` after each answer of the live feed, also one that reads as
  // the shown value and so renders nothing; returns the call that ends it.
  onLiveEventsDelivered: (listener: () => void) => () => void;
}

export const AgentContext = createContext<AgentValue | null>(null);

export function useAgent(): AgentValue {
  const value = useContext(AgentContext);
  if (!value) throw new Error("useAgent must be used within AgentProvider");
  return value;
}

export const k_wazuh_poll_ms = 30_000;
export const k_wazuh_service_check_ms = 2_500;
export const k_scheduled_check_first_ms = 2_500;

export const k_schedule_periods_ms: Record<Exclude<ScanSchedule, "manual">, number> = {
  "15m": 900_000,
  "1h": 3_600_000,
  "6h": 21_600_000,
  "24h": 86_400_000,
};

// The update and release notifications are written here, not in the table.
function updateNotificationText(language: Language, version: string): string {
  return language === "bg" ? `Налична е версия ${version}.` : `Update available: ${version}.`;
}

function releaseNotificationText(language: Language, version: string): string {
  return language === "bg" ? `В портала е публикувана версия ${version}.` : `Portal lists version ${version}.`;
}

const logRejection = (what: string) => (e: unknown) => console.warn(`[orvexia] ${what}:`, rejectionText(e, "error"));

// A poll of the portal: "loading" before its first answer, then each answer
// that reads differently replaces the value (an answer that reads the same
// keeps it, so nothing renders again); one request at a time; runs only when
// the device was enrolled at the start. `delivered` hears of every answer.
function usePortalPoll<T>(
  enabled: boolean,
  periodMs: number,
  poll: () => Promise<T>,
  set: Dispatch<SetStateAction<T>>,
  delivered?: () => void,
) {
  useEffect(() => {
    if (!enabled) return;
    let alive = true;
    set({ status: "loading" } as T);
    const stop = repeatInTurn(
      () =>
        poll().then((value) => {
          if (!alive) return;
          set((shown) => (samePortalReading(shown, value) ? shown : value));
          delivered?.();
        }),
      periodMs,
    );
    return () => {
      alive = false;
      stop();
    };
  }, [enabled, periodMs, poll, set, delivered]);
}

export function AgentProvider({ children }: { children: ReactNode }) {
  const { language, scanSchedule } = useSettings();
  const [portalSync, setPortalSync] = useState<PortalSyncState>(initialPortalSyncState);
  const [lastScanAt, setLastScanAt] = useState<number | null>(readLastScanAt);
  const [networkIsolated, setNetworkIsolated] = useState<boolean>(readIsolated);
  const [networkRestoring, setNetworkRestoring] = useState(false);
  const [networkRestoreError, setNetworkRestoreError] = useState<string | null>(null);
  const [hardwareStats, setHardwareStats] = useState<DeviceStatsState>({ status: "idle" });
  const [securitySummary, setSecuritySummary] = useState<SecuritySummaryState>({ status: "idle" });
  const [nis2Summary, setNis2Summary] = useState<Nis2SummaryState>({ status: "idle" });
  const [liveEvents, setLiveEvents] = useState<LiveSignalsState>({ status: "idle" });
  const [veyraUpdateNudge, setVeyraUpdateNudge] = useState<UpdateNudge | null>(null);
  const [portalReleaseNudge, setPortalReleaseNudge] = useState<PortalReleaseNudge | null>(null);
  const [wazuhServiceRunning, setWazuhServiceRunning] = useState(false);
  // The portal polls run for a device enrolled when the provider started; a
  // de-enrolment that leaves the provider mounted lets them go on with the
  // hardware id.
  const [enrolledAtStart] = useState(() => readDeviceToken() !== null);
  const syncLoopMemory = useRef(newSyncLoopMemory());
  const announcedRelease = useRef<string | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const fold = useCallback((outcome: SyncOutcome) => setPortalSync((state) => mergeSyncResult(state, outcome)), []);

  useEffect(() => writeIsolated(networkIsolated), [networkIsolated]);
  useEffect(() => writeLastScanAt(lastScanAt), [lastScanAt]);

  // The local Wazuh service: polled at once and every 30 s.
  useEffect(() => {
    let alive = true;
    const poll = () => {
      invoke<unknown>("get_wazuh_service_running_cmd").then(
        (running) => alive && setWazuhServiceRunning(running === true),
        () => alive && setWazuhServiceRunning(false),
      );
    };
    poll();
    const timer = setInterval(poll, k_wazuh_poll_ms);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, []);

  // Starts the Wazuh service when the boot-safe gate allows background work.
  useEffect(() => {
    const timer = setTimeout(() => {
      invoke<unknown>("should_run_wazuh_background_cmd").then((allowed) => {
        if (allowed === true) invoke("ensure_wazuh_service_running_cmd").catch(logRejection("ensure Wazuh service"));
      }, logRejection("Wazuh background check"));
    }, k_wazuh_service_check_ms);
    return () => clearTimeout(timer);
  }, []);

  // The start-up bootstrap: the Wazuh configuration after its delay, then one
  // silent sync.
  useEffect(() => {
    const token = readDeviceToken();
    if (token === null) return;
    let alive = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    void wazuhStartupDelay().then((delay) => {
      if (!alive) return;
      timer = setTimeout(async () => {
        if (!alive) return;
        await applyWazuhStartupConfig(token).catch(logRejection("Wazuh bootstrap"));
        if (!alive) return;
        const outcome = await runPortalSync({ silent: true });
        if (alive) fold(outcome);
      }, delay);
    });
    return () => {
      alive = false;
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [fold]);

  // The sync loop; restarted on a language change (its notifications follow
  // the language), keeping its failure count and connected flag.
  useEffect(() => {
    return portalSyncLoop(syncLoopMemory.current, {
      fold,
      onSuccess: () => setLastScanAt(Date.now()),
      notify: (body) => void notifyOs(k_notification_title, body),
      texts: {
        reconnected: translate(language, "notification.reconnected"),
        disconnected: translate(language, "notification.disconnected"),
      },
    });
  }, [language, fold]);

  usePortalPoll(enrolledAtStart, k_stats_period_ms, pollDeviceStats, setHardwareStats);
  usePortalPoll(enrolledAtStart, k_summary_period_ms, pollSecuritySummary, setSecuritySummary);
  usePortalPoll(enrolledAtStart, k_nis2_period_ms, pollNis2Summary, setNis2Summary);
  // Who hears of the feed's answers (the Signals page reads the day again).
  const deliveryListeners = useRef(new Set<() => void>());
  const liveEventsDelivered = useCallback(() => {
    for (const listener of [...deliveryListeners.current]) listener();
  }, []);
  const onLiveEventsDelivered = useCallback((listener: () => void) => {
    deliveryListeners.current.add(listener);
    return () => void deliveryListeners.current.delete(listener);
  }, []);
  usePortalPoll(enrolledAtStart, k_live_signals_period_ms, pollLiveSignals, setLiveEvents, liveEventsDelivered);

  // The application update the native start-up check found, also when it was
  // announced before this provider mounted; its notification speaks the
  // language of the moment it is sent.
  const languageNow = useRef(language);
  useEffect(() => {
    languageNow.current = language;
  }, [language]);
  useEffect(() => {
    return onAppUpdate((payload, claimNotification) => {
      const version = typeof payload?.version === "string" ? payload.version.trim() : "";
      if (version === "" || version === readDismissedUpdate()) return;
      setVeyraUpdateNudge(typeof payload.body === "string" ? { version, body: payload.body } : { version });
      if (claimNotification()) void notifyOs(k_notification_title, updateNotificationText(languageNow.current, version));
    });
  }, []);

  // A newer release listed by the portal: at once and once a day.
  useEffect(() => {
    if (readDeviceToken() === null) return;
    let alive = true;
    const check = async () => {
      const result = await checkPortalRelease(k_app_version);
      if (!alive) return;
      if (!result.ok || !result.hasNewer || result.latestVersion === readDismissedRelease()) {
        setPortalReleaseNudge(null);
        return;
      }
      setPortalReleaseNudge(releaseNudge(result.release, result.currentVersion));
      if (announcedRelease.current !== result.latestVersion) {
        announcedRelease.current = result.latestVersion;
        void notifyOs(k_notification_title, releaseNotificationText(language, result.latestVersion));
      }
    };
    void check();
    const timer = setInterval(() => void check(), k_release_check_period_ms);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, [language]);

  // The scheduled check: a sync the schedule asked for, 2.5 s after start and
  // then every period counted from the start.
  useEffect(() => {
    if (scanSchedule === "manual") return;
    let alive = true;
    const check = async () => {
      const outcome = await runPortalSync({ silent: false });
      if (!alive) return;
      setLastScanAt(Date.now());
      fold(outcome);
      if (!outcome.ok && outcome.status === 404) endEnrolmentAfterNotFound();
    };
    const first = setTimeout(() => void check(), k_scheduled_check_first_ms);
    const every = setInterval(() => void check(), k_schedule_periods_ms[scanSchedule]);
    return () => {
      alive = false;
      clearTimeout(first);
      clearInterval(every);
    };
  }, [scanSchedule, language, fold]);

  // The tray colour follows every change of what decides it.
  useEffect(() => {
    const status = trayStatus(networkIsolated, portalSync, hardwareStats, wazuhServiceRunning);
    invoke("set_app_status", { status }).catch(() => {});
  }, [networkIsolated, portalSync, hardwareStats, wazuhServiceRunning]);

  // The banner shows the restore under way; the device counts as isolated
  // until the native side confirms, and stays so when it fails.
  const restoring = useRef(false);
  const restoreNetwork = useCallback(async () => {
    if (restoring.current) return;
    restoring.current = true;
    setNetworkRestoring(true);
    setNetworkRestoreError(null);
    try {
      await invoke("isolate_network", { state: false });
      if (mounted.current) setNetworkIsolated(false);
      else writeIsolated(false);
    } catch (e) {
      const text = rejectionText(e, "isolate_network failed");
      console.warn("[orvexia] restore network:", text);
      if (mounted.current) setNetworkRestoreError(text);
    } finally {
      restoring.current = false;
      if (mounted.current) setNetworkRestoring(false);
    }
  }, []);

  const dismissVeyraUpdateNudge = useCallback(() => {
    if (veyraUpdateNudge) writeDismissedUpdate(veyraUpdateNudge.version);
    setVeyraUpdateNudge(null);
  }, [veyraUpdateNudge]);

  const dismissPortalReleaseNudge = useCallback(() => {
    if (portalReleaseNudge) writeDismissedRelease(portalReleaseNudge.latestVersion);
    setPortalReleaseNudge(null);
  }, [portalReleaseNudge]);

  const value = useMemo<AgentValue>(
    () => ({
      portalSync,
      lastScanAt,
      networkIsolated,
      networkRestoring,
      networkRestoreError,
      hardwareStats,
      securitySummary,
      nis2Summary,
      liveEvents,
      restoreNetwork,
      veyraUpdateNudge,
      portalReleaseNudge,
      dismissVeyraUpdateNudge,
      dismissPortalReleaseNudge,
      wazuhServiceRunning,
      onLiveEventsDelivered,
    }),
    [
      portalSync,
      lastScanAt,
      networkIsolated,
      networkRestoring,
      networkRestoreError,
      hardwareStats,
      securitySummary,
      nis2Summary,
      liveEvents,
      restoreNetwork,
      veyraUpdateNudge,
      portalReleaseNudge,
      dismissVeyraUpdateNudge,
      dismissPortalReleaseNudge,
      wazuhServiceRunning,
      onLiveEventsDelivered,
    ],
  );

  return <AgentContext.Provider value={value}>{children}</AgentContext.Provider>;
}

function releaseNudge(release: AppRelease, currentVersion: string): PortalReleaseNudge {
  const { latestVersion, ...links } = release;
  return { latestVersion, currentVersion, ...links };
}
