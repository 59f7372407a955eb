import { describe, expect, it, vi } from "vitest";
import { portalReply, type FakeNative } from "../testing/fakeNative";
import { installFake } from "../testing/render";
import { seedStorage } from "../testing/storage";
import { applyWazuhStartupConfig, bootstrapDelay, wazuhStartupDelay } from "./wazuhBootstrap";

describe("the start-up delay", () => {
  const cases: [string, boolean, string[], number][] = [
    ["neither", false, [], 4_000],
    ["boot-safe", true, [], 45_000],
    ["kernel anti-cheat", false, ["Riot Vanguard"], 90_000],
    ["both", true, ["Riot Vanguard"], 90_000],
  ];
  it.each(cases)("%s", async (_what, bootSafe, kernelAnticheat, delay) => {
    installFake({ state: { bootSafe, kernelAnticheat } });
    await expect(wazuhStartupDelay()).resolves.toBe(delay);
    expect(bootstrapDelay(bootSafe, kernelAnticheat.length > 0)).toBe(delay);
  });

  it("leaves the delay as it is when a question is refused", async () => {
    const fake = installFake({ state: { bootSafe: true } });
    fake.override("get_anticheat_coexistence_status", () => {
      throw "registry read failed: access denied";
    });
    await expect(wazuhStartupDelay()).resolves.toBe(45_000);
  });
});

describe("the start-up configuration", () => {
  const config = (fields: Record<string, unknown>) => () => portalReply(200, { ok: true, ...fields });
  const legacy = {
    orvexia_wazuh_manager_host: "legacy.corp",
    orvexia_wazuh_manager_port: "1600",
    orvexia_wazuh_agent_name: "old-name",
    orvexia_wazuh_enrollment_password: "old-pw",
  };
  const applied = (fake: FakeNative) => fake.callsOf("apply_wazuh_manager_config");

  const cases: [string, Record<string, string>, Partial<Parameters<typeof installFake>[0]>, object[]][] = [
    [
      "the portal's manager, the enrolled name and password",
      { orvexia_enrolled_hostname: "front-desk" },
      { portal: config({ wazuhManager: { host: "m.corp", port: 1514 }, wazuhEnrollmentPassword: "pw", wazuhAuthdPort: 1600 }) },
      [{ host: "m.corp", port: 1514, authdPort: 1600, wazuhAgentName: "front-desk", enrollmentPassword: "pw" }],
    ],
    [
      "the computer's name, sanitised, and the built-in authd port",
      {},
      { portal: config({ wazuhManager: { host: "m.corp" } }), state: { hostname: "WS 01 (lab)" } },
      [{ host: "m.corp", port: 1514, authdPort: 1515, wazuhAgentName: "WS-01-lab", enrollmentPassword: null }],
    ],
    [
      "the stored settings of earlier versions when the portal names no manager",
      legacy,
      { portal: config({ wazuhManager: null }) },
      [{ host: "legacy.corp", port: 1600, authdPort: 1515, wazuhAgentName: "old-name", enrollmentPassword: "old-pw" }],
    ],
    ["nothing to apply", {}, { portal: config({}) }, []],
  ];
  it.each(cases)("%s", async (_what, stored, options, expected) => {
    seedStorage(stored);
    const fake = installFake(options);
    await applyWazuhStartupConfig("dev-1");
    expect(applied(fake)).toEqual(expected);
  });

  it("uses the built-in name when the computer's name cannot be had", async () => {
    const fake = installFake({ portal: config({ wazuhManager: { host: "m.corp" } }) });
    fake.override("get_computer_hostname", () => {
      throw "no name";
    });
    await applyWazuhStartupConfig("dev-1");
    expect(applied(fake)[0].wazuhAgentName).toBe("Orvexia-Device");
  });

  it("removes the clear-text password of earlier versions once the native side applied it", async () => {
    seedStorage(legacy);
    const fake = installFake({ portal: () => portalReply(500), state: { wazuhInstalled: false } });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await applyWazuhStartupConfig("dev-1");
    // Refused (no ossec.conf): the password stays for the next start.
    expect(window.localStorage.getItem("orvexia_wazuh_enrollment_password")).toBe("old-pw");
    expect(JSON.stringify(warn.mock.calls)).not.toContain("old-pw");
    expect(warn.mock.calls[0][1]).toMatch(/^Не е намерен ossec.conf/);
    fake.state.wazuhInstalled = true;
    await applyWazuhStartupConfig("dev-1");
    expect(window.localStorage.getItem("orvexia_wazuh_enrollment_password")).toBeNull();
    expect(window.localStorage.getItem("orvexia_wazuh_manager_host")).toBe("legacy.corp");
    expect(fake.state.wazuhConfig?.enrollmentPassword).toBe("old-pw");
  });
});
