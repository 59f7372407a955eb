// The program's own commands and the records they answer with, as the page
// sees them through the native door.

export type CommandName =
  // Portal and device identity.
  | "sync_agent"
  | "enroll_agent"
  | "portal_http_get"
  | "verify_agent_registration"
  | "unregister_agent"
  | "portal_http_post_json"
  | "portal_http_client_api"
  | "post_wazuh_agent_config"
  | "get_local_ipv4"
  | "get_hardware_id"
  | "get_computer_hostname"
  | "mirror_portal_device_id"
  | "store_portal_agent_secret"
  | "store_manager_session_token"
  | "read_manager_session_token"
  // Wazuh agent.
  | "install_wazuh_agent"
  | "apply_wazuh_manager_config"
  | "get_wazuh_service_running_cmd"
  | "should_run_wazuh_background_cmd"
  | "ensure_wazuh_service_running_cmd"
  // Local posture and devices.
  | "run_vuln_audit"
  | "get_security_posture_snapshot"
  | "get_usb_status"
  | "set_usb_monitor_enabled"
  | "isolate_network"
  // Application core.
  | "audit_log_client"
  | "get_boot_safe_mode"
  | "set_minimize_to_tray"
  // Desktop integration.
  | "get_autostart_enabled"
  | "set_autostart_enabled"
  | "get_autostart_start_in_tray"
  | "set_autostart_start_in_tray"
  | "get_elevation_status"
  | "request_admin_relaunch"
  | "get_anticheat_coexistence_status"
  | "stabilize_for_vanguard_reboot"
  | "set_app_status"
  | "show_main_window"
  | "check_for_app_update"
  | "export_system_diagnostic"
  | "save_logs_pdf";

// The commands that carry a portal request: each resolves with the reply for any
// HTTP status and rejects only when no reply could be had.
export type PortalCommand =
  | "sync_agent"
  | "enroll_agent"
  | "portal_http_get"
  | "verify_agent_registration"
  | "unregister_agent"
  | "portal_http_post_json"
  | "portal_http_client_api"
  | "post_wazuh_agent_config";

export interface PortalHttpResult {
  status: number;
  body: string;
}

// A read asked with `jsonBody`: a body that is JSON arrives as `json`, parsed with
// the answer itself (`body` is then empty); any other body arrives as text.
export interface PortalJsonResult extends PortalHttpResult {
  json?: unknown;
}

export interface PostureSnapshot {
  firewall_ok: boolean;
  antivirus_active: boolean;
  updates_ok: boolean;
  disk_encrypted: boolean;
  uac_enabled: boolean;
  integrity_ok: boolean;
  integrity_dev_mode: boolean;
  integrity_status_code: "verified" | "mismatch" | "manifest_missing" | "hash_failed" | "exe_path_failed";
}

export interface UsbStorageDevice {
  name: string;
  device_id: string;
  status: string;
}

export interface UsbStatus {
  policy_active: boolean;
  connected_storage_devices: UsbStorageDevice[];
  blocked_count: number;
  allowed_count: number;
  last_check: string;
  // How the monitor's last scan went since monitoring was switched on.
  last_scan: "none" | "ok" | "failed";
}

export interface ElevationStatus {
  elevated: boolean;
  bootSafeLaunch: boolean;
}

export interface AnticheatCoexistenceStatus {
  kernelAnticheatPresent: boolean;
  detectedProducts: string[];
  gentleModeActive: boolean;
  usesDelayedLogonLauncher: boolean;
}

export interface UpdateInfo {
  body: string | null;
  date: string | null;
  version: string;
}

export interface RuntimeDiagnostics {
  appVersion: string;
  bootSafeMode: boolean;
  autostartEnabled: boolean;
  autostartDelayedTask: boolean;
  kernelAnticheat: string[];
  wazuhServiceRunning: boolean;
  wazuhServiceState: string | null;
  scheduledTasks: string[];
  panicLogTail: string[];
}

// The events the native side emits on its own.
export type NativeEventName = "update-available" | "main-window-shown" | "tray-about";
