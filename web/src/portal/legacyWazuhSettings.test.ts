import { describe, expect, it } from "vitest";
import { seedStorage } from "../testing/storage";
import { readLegacyWazuhSettings } from "./legacyWazuhSettings";

describe("the Wazuh settings of earlier versions", () => {
  const full = {
    orvexia_wazuh_manager_host: " m.corp ",
    orvexia_wazuh_manager_port: "1514",
    orvexia_wazuh_agent_name: " ws-1 ",
    orvexia_wazuh_enrollment_password: " pw ",
  };
  const cases: [string, Record<string, string>, object | null][] = [
    ["all four", full, { host: "m.corp", port: 1514, agentName: "ws-1", enrollmentPassword: "pw" }],
    ["no password", { ...full, orvexia_wazuh_enrollment_password: "  " }, { host: "m.corp", port: 1514, agentName: "ws-1", enrollmentPassword: null }],
    ["no port", { ...full, orvexia_wazuh_manager_port: "" }, null],
    ["port 0", { ...full, orvexia_wazuh_manager_port: "0" }, null],
    ["port 65536", { ...full, orvexia_wazuh_manager_port: "65536" }, null],
    ["a port that is no integer", { ...full, orvexia_wazuh_manager_port: "15.14" }, null],
    ["a blank host", { ...full, orvexia_wazuh_manager_host: " " }, null],
    ["no agent name", { ...full, orvexia_wazuh_agent_name: "" }, null],
  ];
  it.each(cases)("%s", (_what, stored, expected) => {
    seedStorage(stored);
    expect(readLegacyWazuhSettings()).toEqual(expected);
  });
});
