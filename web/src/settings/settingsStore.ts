// The display and behaviour settings kept in the web view's local storage. A
// read falls back to the default on a missing key, an unknown value or a storage
// that throws; a write ignores storage errors.
import type { Language } from "../i18n/translate";
import { readStored, writeStored } from "../storage/localStore";
import { k_default_language, k_language_key, k_languages } from "./languageKey";

export { k_language_key };

export type Theme = "dark" | "light" | "system";
export type ScanSchedule = "manual" | "15m" | "1h" | "6h" | "24h";

export const k_theme_key = "orvexia_theme";
export const k_scan_schedule_key = "orvexia_scan_schedule";
export const k_minimize_to_tray_key = "orvexia_minimize_to_tray";
export const k_usb_monitor_key = "orvexia_usb_monitor";
export const k_autostart_migrated_key = "orvexia_autostart_migrated_v13";

const themes: readonly Theme[] = ["dark", "light", "system"];
const schedules: readonly ScanSchedule[] = ["manual", "15m", "1h", "6h", "24h"];

function readOneOf<T extends string>(key: string, allowed: readonly T[], fallback: T): T {
  const value = readStored(key);
  return allowed.includes(value as T) ? (value as T) : fallback;
}

// Only exactly "1" and "0" count; both switches default to on.
function readSwitch(key: string): boolean {
  const value = readStored(key);
  return value === "0" ? false : true;
}

export const readTheme = (): Theme => readOneOf(k_theme_key, themes, "dark");
export const readLanguage = (): Language => readOneOf<Language>(k_language_key, k_languages, k_default_language);
export const readScanSchedule = (): ScanSchedule => readOneOf(k_scan_schedule_key, schedules, "manual");
export const readMinimizeToTray = (): boolean => readSwitch(k_minimize_to_tray_key);
export const readUsbMonitorEnabled = (): boolean => readSwitch(k_usb_monitor_key);
export const readAutostartMigrated = (): boolean => readStored(k_autostart_migrated_key) === "1";

export const writeTheme = (theme: Theme): void => writeStored(k_theme_key, theme);
export const writeLanguage = (language: Language): void => writeStored(k_language_key, language);
export const writeScanSchedule = (schedule: ScanSchedule): void => writeStored(k_scan_schedule_key, schedule);
export const writeMinimizeToTray = (on: boolean): void => writeStored(k_minimize_to_tray_key, on ? "1" : "0");
export const writeUsbMonitorEnabled = (on: boolean): void => writeStored(k_usb_monitor_key, on ? "1" : "0");
export const writeAutostartMigrated = (): void => writeStored(k_autostart_migrated_key, "1");
