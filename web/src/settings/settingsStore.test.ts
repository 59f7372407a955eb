import { describe, expect, it } from "vitest";
import { breakStorage, makeStorageFull, seedStorage } from "../testing/storage";
import {
  readLanguage,
  readMinimizeToTray,
  readScanSchedule,
  readTheme,
  readUsbMonitorEnabled,
  writeTheme,
  writeUsbMonitorEnabled,
} from "./settingsStore";

describe("the stored settings", () => {
  const reads = { readTheme, readLanguage, readScanSchedule, readMinimizeToTray, readUsbMonitorEnabled };
  type Read = keyof typeof reads;
  const cases: [string, Read, Record<string, string>, unknown][] = [
    ["theme default", "readTheme", {}, "dark"],
    ["theme stored", "readTheme", { orvexia_theme: "system" }, "system"],
    ["theme unknown", "readTheme", { orvexia_theme: "Light" }, "dark"],
    ["language default", "readLanguage", {}, "bg"],
    ["language stored", "readLanguage", { orvexia_lang: "en" }, "en"],
    ["language unknown", "readLanguage", { orvexia_lang: "de" }, "bg"],
    ["schedule default", "readScanSchedule", {}, "manual"],
    ["schedule stored", "readScanSchedule", { orvexia_scan_schedule: "6h" }, "6h"],
    ["schedule unknown", "readScanSchedule", { orvexia_scan_schedule: "2h" }, "manual"],
    ["tray default on", "readMinimizeToTray", {}, true],
    ["tray off", "readMinimizeToTray", { orvexia_minimize_to_tray: "0" }, false],
    ["tray on", "readMinimizeToTray", { orvexia_minimize_to_tray: "1" }, true],
    ["tray 'true' counts as missing", "readMinimizeToTray", { orvexia_minimize_to_tray: "true" }, true],
    ["tray 'false' counts as missing", "readMinimizeToTray", { orvexia_minimize_to_tray: "false" }, true],
    ["usb default on", "readUsbMonitorEnabled", {}, true],
    ["usb off", "readUsbMonitorEnabled", { orvexia_usb_monitor: "0" }, false],
    ["usb ' 0' counts as missing", "readUsbMonitorEnabled", { orvexia_usb_monitor: " 0" }, true],
  ];
  it.each(cases)("%s", (_what, read, stored, expected) => {
    seedStorage(stored);
    expect(reads[read]()).toBe(expected);
  });

  it.each(["throwing", "unavailable"] as const)("reads the defaults from a %s storage and writes nothing", (how) => {
    seedStorage({ orvexia_theme: "light", orvexia_lang: "en", orvexia_usb_monitor: "0" });
    breakStorage(how);
    expect([readTheme(), readLanguage(), readScanSchedule(), readMinimizeToTray(), readUsbMonitorEnabled()]).toEqual([
      "dark",
      "bg",
      "manual",
      true,
      true,
    ]);
    expect(() => writeTheme("light")).not.toThrow();
  });

  it("ignores a write the storage refuses", () => {
    makeStorageFull();
    expect(() => writeUsbMonitorEnabled(false)).not.toThrow();
    expect(readUsbMonitorEnabled()).toBe(true);
  });
});
