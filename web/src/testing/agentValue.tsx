import { render, type RenderResult } from "@testing-library/react";
import type { ReactElement } from "react";
import { vi } from "vitest";
import { AgentContext, type AgentValue } from "../agent/AgentProvider";
import { SettingsContext, type SettingsValue } from "../settings/SettingsProvider";
import { initialPortalSyncState } from "../portal/syncState";
import { settingsValue } from "./render";

// A hand-made agent context: nothing synced yet, nothing isolated, every action
// a spy.
export function agentValue(overrides: Partial<AgentValue> = {}): AgentValue {
  return {
    portalSync: initialPortalSyncState,
    lastScanAt: null,
    networkIsolated: false,
    networkRestoring: false,
    networkRestoreError: null,
    hardwareStats: { status: "idle" },
    securitySummary: { status: "idle" },
    nis2Summary: { status: "idle" },
    liveEvents: { status: "idle" },
    restoreNetwork: vi.fn(async () => {}),
    veyraUpdateNudge: null,
    portalReleaseNudge: null,
    dismissVeyraUpdateNudge: vi.fn(),
    dismissPortalReleaseNudge: vi.fn(),
    wazuhServiceRunning: false,
    onLiveEventsDelivered: () => () => {},
    ...overrides,
  };
}

// Renders one component of the shell under a given agent state, language and
// theme, without the providers and their timers.
export function renderWithAgent(
  ui: ReactElement,
  agent: Partial<AgentValue> = {},
  settings: Partial<SettingsValue> = {},
): RenderResult & { agent: AgentValue } {
  const value = agentValue(agent);
  const result = render(ui, {
    wrapper: ({ children }) => (
      <SettingsContext.Provider value={settingsValue(settings)}>
        <AgentContext.Provider value={value}>{children}</AgentContext.Provider>
      </SettingsContext.Provider>
    ),
  });
  return { ...result, agent: value };
}
