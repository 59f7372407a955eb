// One activation run of the activation screen: enrol with the pairing code,
// install or configure the Wazuh agent from what the portal returned, and store
// the device token, the host name and the device binding (after a successful
// install, or before the configuration, which needs the stored device id).
import { invoke, rejectionText } from "../native";
import { storeDeviceToken } from "../portal/deviceToken";
import { fetchWazuhAgentConfig, k_wazuh_authd_port } from "../portal/enrollment";
import { enrollDevice, type EnrollResult } from "../portal/enrollRequest";
import { storeEnrolledHostname } from "../portal/hostnames";
import { loadDeviceBinding } from "../portal/runPortalSync";
import { readHardwareId } from "../portal/portalReads";

export type EnrollSuccess = Extract<EnrollResult, { ok: true }>;

// An enrolment the portal has made for this code while the activation did not
// finish: a new run with the same code goes on from it rather than enrolling
// the device a second time.
export interface KeptEnrolment {
  code: string;
  result: EnrollSuccess;
}

export type ActivationError =
  | { kind: "text"; key: string }
  // The portal's own message, shown as it stands.
  | { kind: "portal"; message: string }
  // The installer's error, already shortened; may be empty.
  | { kind: "install"; detail: string };

export type ActivationRun = { ok: true } | { ok: false; error: ActivationError; kept: KeptEnrolment | null };

export type ActivationPhase = "license" | "install";

const k_install_error_max = 120;
const k_install_error_cut = 117;

export function shortenInstallError(text: string): string {
  return text.length > k_install_error_max ? `${text.slice(0, k_install_error_cut)}…` : text;
}

const validPort = (port: number | undefined): port is number =>
  port !== undefined && Number.isInteger(port) && port >= 1 && port <= 65535;

// Points the Wazuh agent at the manager the enrolment named, then at the one
// the portal's configuration names (written last, so it wins). Never fails:
// each failure only goes to the console.
export async function applyWazuhFromEnrollment(
  deviceToken: string,
  hostname: string,
  reply: Pick<EnrollSuccess, "wazuhManager" | "wazuhAgentName" | "wazuhEnrollmentPassword" | "wazuhAuthdPort">,
): Promise<void> {
  const agentName = reply.wazuhAgentName?.trim() || hostname;
  const authdPort = validPort(reply.wazuhAuthdPort) ? reply.wazuhAuthdPort : k_wazuh_authd_port;
  if (reply.wazuhManager) {
    try {
      await invoke("apply_wazuh_manager_config", {
        host: reply.wazuhManager.host,
        port: reply.wazuhManager.port,
        authdPort,
        wazuhAgentName: agentName,
        enrollmentPassword: reply.wazuhEnrollmentPassword ?? null,
      });
    } catch (e) {
      console.warn("[orvexia] Wazuh apply from enroll response:", rejectionText(e, "error"));
    }
  }
  const config = await fetchWazuhAgentConfig(deviceToken);
  if (!config?.wazuhManager) return;
  try {
    await invoke("apply_wazuh_manager_config", {
      host: config.wazuhManager.host,
      port: config.wazuhManager.port,
      authdPort: validPort(config.wazuhAuthdPort) ? config.wazuhAuthdPort : authdPort,
      wazuhAgentName: agentName,
      enrollmentPassword: config.wazuhEnrollmentPassword ?? null,
    });
  } catch (e) {
    console.warn("[orvexia] Wazuh bootstrap after enroll:", rejectionText(e, "error"));
  }
}

function enrolmentError(result: Extract<EnrollResult, { ok: false }>): ActivationError {
  switch (result.reason) {
    case "bad_token":
      return { kind: "text", key: "activation.errBadToken" };
    default:
      if (result.unauthorized) return { kind: "text", key: "activation.errWrongCode" };
      return result.message?.trim()
        ? { kind: "portal", message: result.message.trim() }
        : { kind: "text", key: "activation.errNetwork" };
  }
}

export interface ActivationRequest {
  code: string;
  // Already sanitised.
  hostname: string;
  displayName: string;
  kept: KeptEnrolment | null;
  onPhase: (phase: ActivationPhase) => void;
}

export async function activateDevice(request: ActivationRequest): Promise<ActivationRun> {
  const { code, hostname, displayName, onPhase } = request;
  let result: EnrollSuccess;
  if (request.kept !== null && request.kept.code === code) {
    result = request.kept.result;
  } else {
    onPhase("license");
    const hardwareId = await readHardwareId();
    let enrolled: EnrollResult;
    try {
      enrolled = await enrollDevice(code, hostname, hardwareId || null, displayName);
    } catch {
      return { ok: false, error: { kind: "text", key: "activation.errPortalNetwork" }, kept: null };
    }
    if (!enrolled.ok) return { ok: false, error: enrolmentError(enrolled), kept: null };
    result = enrolled;
  }
  const kept: KeptEnrolment = { code, result };

  const store = (): boolean => {
    try {
      storeEnrolledHostname(hostname);
      storeDeviceToken(result.token);
      return true;
    } catch {
      return false;
    }
  };
  const storeFailed: ActivationRun = { ok: false, error: { kind: "text", key: "activation.errPortalNetwork" }, kept };

  onPhase("install");
  const managerHost = result.wazuhManager?.host.trim() ?? "";
  const agentKey = result.wazuhAgentKey?.trim() ?? "";
  if (managerHost !== "" && agentKey !== "") {
    try {
      await invoke("install_wazuh_agent", { managerIp: managerHost, agentKey, msiDownloadUrl: null });
    } catch (e) {
      const text = rejectionText(e, "");
      console.warn("[orvexia] Wazuh silent install:", text);
      return { ok: false, error: { kind: "install", detail: shortenInstallError(text) }, kept };
    }
    if (!store()) return storeFailed;
  } else {
    // The configuration never fails the activation, so the token is stored
    // first: the portal's configuration request is signed only once the native
    // side holds the mirrored device id beside the agent secret.
    if (!store()) return storeFailed;
    try {
      await applyWazuhFromEnrollment(result.token, hostname, result);
    } catch (e) {
      console.warn("[orvexia] Wazuh after activation:", rejectionText(e, "error"));
    }
  }
  // Not waited for; without a binding the next sync simply goes ahead.
  void loadDeviceBinding()
    .then((binding) => binding.refreshDeviceBindingAfterEnroll())
    .catch(() => {});
  return { ok: true };
}
