// The status rules the screens and the tray share.
import type { DeviceStatsState } from "../portal/summaryPolls";
import { hasSyncError, type PortalSyncState } from "../portal/syncState";

const isActive = (status: string | null | undefined) => (status ?? "").trim().toLowerCase() === "active";

export function isWazuhActive(record: { status: string } | null | undefined): boolean {
  return record ? isActive(record.status) : false;
}

// The core protection runs: the portal sees the Wazuh agent active (in its
// statistics or in the last sync), or the local Wazuh service runs.
export function isCoreActive(stats: DeviceStatsState, sync: PortalSyncState, serviceRunning: boolean): boolean {
  if (stats.status === "ok" && isActive(stats.wazuh.status)) return true;
  if (isWazuhActive(sync.wazuh)) return true;
  return serviceRunning;
}

export function isFullyProtected(
  isolated: boolean,
  sync: PortalSyncState,
  stats: DeviceStatsState,
  serviceRunning: boolean | null | undefined,
): boolean {
  if (isolated || hasSyncError(sync)) return false;
  if ((sync.deviceStatus ?? "").toUpperCase() === "INFECTED") return false;
  if (sync.updatedAt === 0) return false;
  return isCoreActive(stats, sync, serviceRunning === true);
}

const k_idle_agent_states = ["disconnected", "pending", "never_connected", ""];

// The device status as the portal gives it; with the local service running,
// a Wazuh agent the portal has not heard from yet still counts as secure.
export function deviceStatusLabel(
  deviceStatus: string | null | undefined,
  wazuh: { status: string } | null | undefined,
  serviceRunning: boolean,
): string {
  const status = (deviceStatus ?? "").trim().toUpperCase();
  if (status === "INFECTED" || status === "CRITICAL") return status;
  const agentStatus = (wazuh?.status ?? "").trim().toLowerCase();
  if (serviceRunning && k_idle_agent_states.includes(agentStatus)) return "SECURE";
  return status === "" ? "—" : status;
}

export type TrayStatus = "red" | "yellow" | "green";

export function trayStatus(
  isolated: boolean,
  sync: PortalSyncState,
  stats: DeviceStatsState,
  serviceRunning: boolean,
): TrayStatus {
  // An infected device is red wherever it is shown, however active its agent.
  if (isolated || hasSyncError(sync) || (sync.deviceStatus ?? "").toUpperCase() === "INFECTED") return "red";
  return isCoreActive(stats, sync, serviceRunning) ? "green" : "yellow";
}
