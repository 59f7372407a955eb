// Hand-made agent state and a render of one Health component under it, for the
// screen's tests (never imported by production code).
import { render, type RenderResult } from "@testing-library/react";
import type { ReactElement, ReactNode } from "react";
import { AgentContext, type AgentValue } from "../../agent/AgentProvider";
import type { Language } from "../../i18n/translate";
import type { SignalEvent } from "../../portal/liveSignals";
import { readDeviceStats, type DeviceStatsState, type SecuritySummaryState } from "../../portal/summaryPolls";
import type { PostureSnapshot } from "../../native";
import { defaultFakeState } from "../../testing/fakeNative";
import { readWazuhAgentRecord, type WazuhAgentRecord } from "../../portal/syncReply";
import { initialPortalSyncState, type PortalSyncState } from "../../portal/syncState";
import { SettingsContext } from "../../settings/SettingsProvider";
import { settingsValue } from "../../testing/render";

// The agent's record as the sync reply gives it.
export const wazuhRecord = (status = "active"): WazuhAgentRecord =>
  readWazuhAgentRecord({ id: "001", name: "ws-1", status })!;

// The device's statistics with the agent in `status`.
export const statsWith = (status: string, now: number): DeviceStatsState =>
  readDeviceStats({ device: { id: "d", hostname: "ws-1" }, wazuh: { id: "001", status } }, "dev-1", now);

// Every check passing, as the fake host reports by default.
export const passingPosture = (): PostureSnapshot => defaultFakeState().posture;

// A sync that succeeded a second before `now` and saw the Wazuh agent active.
export const syncedState = (now: number, overrides: Partial<PortalSyncState> = {}): PortalSyncState => ({
  ...initialPortalSyncState,
  updatedAt: now - 1000,
  lastSuccessAt: now - 1000,
  deviceStatus: "SECURE",
  wazuh: wazuhRecord(),
  ...overrides,
});

export const failedSyncState = (now: number): PortalSyncState =>
  syncedState(now, { lastError: "forbidden", errorTechnical: "forbidden", syncErrorKind: "http", httpStatus: 403 });

export const idleStats: DeviceStatsState = { status: "idle" };

export function summaryOk(
  bySeverity: Record<string, unknown> = {},
  options: { fail?: number; linked?: boolean; hint?: string } = {},
): SecuritySummaryState {
  return {
    status: "ok",
    checkedAt: 0,
    wazuhAgentLinked: options.linked ?? true,
    vulnerabilities: { bySeverity, ...(options.hint !== undefined ? { hint: options.hint } : {}) },
    compliance: { totals: { pass: 10, fail: options.fail ?? 0, invalid: 0, total: 10 + (options.fail ?? 0) } },
  };
}

export const signalAt = (ts: number, id = String(ts)): SignalEvent => ({
  id,
  ts,
  timestamp: new Date(ts).toISOString(),
  level: 5,
  rule: "Security event",
});

const noop = () => {};

// An enrolled device that is fully protected: synced, agent active, summary
// read with nothing to fix.
export function agentValue(overrides: Partial<AgentValue> = {}, now: number = Date.now()): AgentValue {
  return {
    portalSync: syncedState(now),
    lastScanAt: null,
    networkIsolated: false,
    networkRestoring: false,
    networkRestoreError: null,
    hardwareStats: idleStats,
    securitySummary: summaryOk(),
    nis2Summary: { status: "idle" },
    liveEvents: { status: "idle" },
    restoreNetwork: async () => {},
    veyraUpdateNudge: null,
    portalReleaseNudge: null,
    dismissVeyraUpdateNudge: noop,
    dismissPortalReleaseNudge: noop,
    wazuhServiceRunning: true,
    onLiveEventsDelivered: () => noop,
    ...overrides,
  };
}

export interface HealthRenderOptions {
  agent?: AgentValue | null;
  language?: Language;
  dark?: boolean;
}

// Renders `ui` under a hand-made settings value and agent state; rerender keeps
// both unless given new ones through `rerenderWith`.
export function renderHealth(ui: ReactElement, options: HealthRenderOptions = {}) {
  let agent = options.agent === undefined ? agentValue() : options.agent;
  const settings = settingsValue({ language: options.language ?? "en", resolvedDark: options.dark ?? true });
  const Wrapper = ({ children }: { children: ReactNode }) => (
    <SettingsContext.Provider value={settings}>
      <AgentContext.Provider value={agent}>{children}</AgentContext.Provider>
    </SettingsContext.Provider>
  );
  const result: RenderResult = render(ui, { wrapper: Wrapper });
  return {
    ...result,
    rerenderWith(next: AgentValue) {
      agent = next;
      result.rerender(ui);
    },
  };
}
