// The sync and statistics records as the agent context holds them, for the
// tests that decide or draw the device's status.
import type { DeviceStatsState } from "../portal/summaryPolls";
import type { WazuhAgentRecord } from "../portal/syncReply";
import { initialPortalSyncState, type PortalSyncState } from "../portal/syncState";

export function wazuhRecord(status: string, fields: Partial<WazuhAgentRecord> = {}): WazuhAgentRecord {
  return {
    id: "001",
    name: "",
    status,
    lastKeepAlive: null,
    ip: null,
    version: null,
    osName: null,
    syscheckLastStart: null,
    syscheckLastEnd: null,
    ...fields,
  };
}

// A sync state whose last outcome, a success, was recorded at `at`.
export function syncedState(at: number, fields: Partial<PortalSyncState> = {}): PortalSyncState {
  return { ...initialPortalSyncState, updatedAt: at, lastSuccessAt: at, ...fields };
}

export interface StatsFields {
  wazuhStatus: string;
  name?: string;
  hostname?: string;
  hardwareId?: string;
}

// The device's statistics as the portal last answered them, at `at`.
export function deviceStats(at: number, { wazuhStatus, name = "", hostname = "", hardwareId = "" }: StatsFields): DeviceStatsState {
  return {
    status: "ok",
    checkedAt: at,
    hardwareId,
    device: { id: "dev-1", hostname, displayName: null },
    wazuh: { id: "001", name, status: wazuhStatus, lastKeepAlive: null, ip: null, version: null, osName: null },
  };
}
