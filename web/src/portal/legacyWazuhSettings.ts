// The Wazuh settings that earlier versions kept in local storage. They are only
// read (as the fall-back configuration at start) and removed at de-enrolment.
import { readStored, removeStored } from "../storage/localStore";
import { portNumber } from "./replyFields";

export const k_legacy_wazuh_host_key = "orvexia_wazuh_manager_host";
export const k_legacy_wazuh_port_key = "orvexia_wazuh_manager_port";
export const k_legacy_wazuh_agent_name_key = "orvexia_wazuh_agent_name";
// Written in clear by earlier versions: removed once the native side holds it.
export const k_legacy_wazuh_password_key = "orvexia_wazuh_enrollment_password";

export const k_legacy_wazuh_keys = [
  k_legacy_wazuh_host_key,
  k_legacy_wazuh_port_key,
  k_legacy_wazuh_agent_name_key,
  k_legacy_wazuh_password_key,
] as const;

export interface LegacyWazuhSettings {
  host: string;
  port: number;
  agentName: string;
  enrollmentPassword: string | null;
}

export function readLegacyWazuhSettings(): LegacyWazuhSettings | null {
  const host = readStored(k_legacy_wazuh_host_key)?.trim();
  const agentName = readStored(k_legacy_wazuh_agent_name_key)?.trim();
  const portText = readStored(k_legacy_wazuh_port_key);
  const port = portText === null ? undefined : portNumber(portText);
  if (!host || !agentName || port === undefined) return null;
  const password = readStored(k_legacy_wazuh_password_key)?.trim();
  return { host, port, agentName, enrollmentPassword: password ? password : null };
}

// After the native side applied the configuration with the stored password (it
// keeps the password in its own file from then on).
export function forgetLegacyEnrollmentPassword(): void {
  removeStored(k_legacy_wazuh_password_key);
}
