// The start-up Wazuh configuration: after a delay that leaves a safe-mode boot
// and a kernel anti-cheat driver room, the manager the portal names (or the
// one earlier versions stored) is written into the Wazuh agent's configuration.
import { invoke, rejectionText } from "../native";
import { fetchWazuhAgentConfig, k_wazuh_authd_port } from "../portal/enrollment";
import { k_default_hostname, readEnrolledHostname, sanitizeHostname } from "../portal/hostnames";
import { forgetLegacyEnrollmentPassword, readLegacyWazuhSettings } from "../portal/legacyWazuhSettings";

export const k_bootstrap_delay_ms = 4_000;
export const k_boot_safe_delay_ms = 45_000;
export const k_anticheat_delay_ms = 90_000;

export function bootstrapDelay(bootSafe: boolean, kernelAnticheat: boolean): number {
  let delay = bootSafe ? k_boot_safe_delay_ms : k_bootstrap_delay_ms;
  if (kernelAnticheat) delay = Math.max(delay, k_anticheat_delay_ms);
  return delay;
}

// Both questions are asked before the wait; a rejection leaves the delay as it is.
export async function wazuhStartupDelay(): Promise<number> {
  const [bootSafe, anticheat] = await Promise.all([
    invoke<unknown>("get_boot_safe_mode").then(
      (v) => v === true,
      () => false,
    ),
    invoke<unknown>("get_anticheat_coexistence_status").then(
      (v) => typeof v === "object" && v !== null && (v as { kernelAnticheatPresent?: unknown }).kernelAnticheatPresent === true,
      () => false,
    ),
  ]);
  return bootstrapDelay(bootSafe, anticheat);
}

export interface WazuhApplyArgs {
  host: string;
  port: number;
  authdPort: number;
  wazuhAgentName: string;
  enrollmentPassword: string | null;
}

async function agentName(): Promise<string> {
  const enrolled = readEnrolledHostname();
  if (enrolled) return enrolled;
  try {
    const name = await invoke<unknown>("get_computer_hostname");
    if (typeof name === "string" && name !== "") return sanitizeHostname(name);
  } catch {
    // The built-in name below.
  }
  return sanitizeHostname(k_default_hostname);
}

// The configuration to apply: the portal's, else the stored one of earlier
// versions, else none. `fromLegacyPassword` tells whether the stored clear-text
// password is in it.
export async function wazuhStartupConfig(
  deviceToken: string,
): Promise<{ args: WazuhApplyArgs; fromLegacyPassword: boolean } | null> {
  const config = await fetchWazuhAgentConfig(deviceToken);
  if (config?.wazuhManager) {
    return {
      args: {
        host: config.wazuhManager.host,
        port: config.wazuhManager.port,
        authdPort: config.wazuhAuthdPort ?? k_wazuh_authd_port,
        wazuhAgentName: await agentName(),
        enrollmentPassword: config.wazuhEnrollmentPassword ?? null,
      },
      fromLegacyPassword: false,
    };
  }
  const legacy = readLegacyWazuhSettings();
  if (!legacy) return null;
  return {
    args: {
      host: legacy.host,
      port: legacy.port,
      authdPort: k_wazuh_authd_port,
      wazuhAgentName: legacy.agentName,
      enrollmentPassword: legacy.enrollmentPassword,
    },
    fromLegacyPassword: legacy.enrollmentPassword !== null,
  };
}

// Applies the start-up configuration, when there is one. Failures go to the
// console as their error text only (the arguments hold the enrolment password).
export async function applyWazuhStartupConfig(deviceToken: string): Promise<void> {
  const chosen = await wazuhStartupConfig(deviceToken);
  if (!chosen || chosen.args.host === "" || chosen.args.wazuhAgentName === "") return;
  try {
    await invoke("apply_wazuh_manager_config", { ...chosen.args });
  } catch (e) {
    console.warn("[orvexia] Wazuh bootstrap:", rejectionText(e, "apply_wazuh_manager_config failed"));
    return;
  }
  // The native side now holds the password in its own file.
  if (chosen.fromLegacyPassword) forgetLegacyEnrollmentPassword();
}
