import { describe, expect, it } from "vitest";
import { translatorFor } from "../i18n/translate";
import { initialPortalSyncState, type PortalSyncState } from "../portal/syncState";
import { agentDisplayName, portalSyncErrorDetail, portalSyncErrorText, statusLineLabels, wazuhStateLabel } from "./statusTexts";

const en = translatorFor("en");
const bg = translatorFor("bg");
const sync = (fields: Partial<PortalSyncState>): PortalSyncState => ({ ...initialPortalSyncState, ...fields });
const long = "m".repeat(300);

describe("portalSyncErrorText", () => {
  const cases: [string, Partial<PortalSyncState>, string][] = [
    ["HTTP with a long portal message", { syncErrorKind: "http", httpStatus: 503, portalMessage: ` ${long} ` },
      `The portal returned HTTP 503: ${"m".repeat(220)}`],
    ["HTTP with a blank portal message", { syncErrorKind: "http", httpStatus: 500, portalMessage: "  " },
      "The portal returned HTTP 500. Try again or contact your administrator."],
    ["a timeout, with the hosting note", { syncErrorKind: "timeout" },
      "The portal connection timed out. Try again shortly or check your network. On some hosting tiers server-side sync is capped at a few seconds — upgrade the plan or shorten heavy work in the portal sync route if timeouts persist."],
    ["DNS", { syncErrorKind: "dns", lastError: "x" }, "The portal hostname could not be resolved (DNS). Check internet and DNS settings."],
    ["HTTP kind without a status: the generic text", { syncErrorKind: "http", lastError: "boom" },
      "Could not reach the portal. Check your network and app configuration."],
    ["no kind: the raw error", { lastError: "  device_binding_hardware " }, "device_binding_hardware"],
    ["nothing at all", {}, ""],
  ];
  it.each(cases)("%s", (_what, fields, text) => {
    expect(portalSyncErrorText(sync(fields), en)).toBe(text);
  });

  it("speaks Bulgarian too", () => {
    expect(portalSyncErrorText(sync({ syncErrorKind: "offline" }), bg)).toBe(
      "Няма достъп до портала (мрежа или блокиран достъп). Проверете връзката и VPN.",
    );
  });
});

describe("portalSyncErrorDetail", () => {
  const cases: [Partial<PortalSyncState>, string][] = [
    [{ errorTechnical: " tech ", lastError: "err", portalMessage: "pm" }, "tech"],
    [{ errorTechnical: "  ", lastError: " err ", portalMessage: "pm" }, "err"],
    [{ portalMessage: " pm " }, "pm"],
    [{}, ""],
  ];
  it.each(cases)("%j → %s", (fields, detail) => {
    expect(portalSyncErrorDetail(sync(fields))).toBe(detail);
  });
});

describe("agentDisplayName", () => {
  const cases: [string, string | null, string | null, string | null, string][] = [
    ["the agent name repeats the hardware id: the host name", "HW-1", "HW-1", "ws-01", "ws-01"],
    ["it differs from the host name only in case: the host name", "WS-01", "hw", "ws-01", "ws-01"],
    ["no agent name: the host name", " ", "hw", " ws-01 ", "ws-01"],
    ["the hardware id in other letters, a host: the host", "hw-a", "HW-A", "ws-01", "ws-01"],
    ["the hardware id in other letters, no host: the agent", "hw-a", "HW-A", "", "hw-a"],
    ["a name of its own", "finance-laptop", "hw", "ws-01", "finance-laptop"],
    ["only a hardware id", null, " hw ", null, "hw"],
    ["nothing", null, null, null, ""],
  ];
  it.each(cases)("%s", (_what, agent, hardware, host, shown) => {
    expect(agentDisplayName(agent, hardware, host)).toBe(shown);
  });
});

describe("wazuhStateLabel", () => {
  const labels = statusLineLabels(en);
  const cases: [string, string | null, string | null, boolean, string][] = [
    ["active with a version", " Active ", " 4.7.2 ", false, "active (v4.7.2)"],
    ["active with the version as Wazuh writes it", "active", " Wazuh v4.9.2 ", false, "active (v4.9.2)"],
    ["active with a bare v version", "active", "v4.9.2", false, "active (v4.9.2)"],
    ["active without one", "active", "  ", false, "active"],
    ["never connected, service running", "never_connected", null, true, "service running — connecting to manager"],
    ["disconnected in capitals, service running", " Disconnected ", null, true, "service running — connecting to manager"],
    ["no state, service running", null, null, true, "service running — connecting to manager"],
    ["never connected, service stopped", "never_connected", null, false, "Telemetry (core): never_connected"],
    ["another state, kept as written", " Degraded ", null, true, "Telemetry (core): Degraded"],
    ["no state, service stopped", "", null, false, "Telemetry (core): —"],
  ];
  it.each(cases)("%s", (_what, status, version, running, label) => {
    expect(wazuhStateLabel(status, version, running, labels)).toBe(label);
  });
});
