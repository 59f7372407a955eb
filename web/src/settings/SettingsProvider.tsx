import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { isLanguageLoaded, loadLanguage, translatorFor, type Language, type Translate } from "../i18n/translate";
import { invoke } from "../native";
import { k_class_tokens, type ClassTokens } from "./classTokens";
import {
  readAutostartMigrated,
  readLanguage,
  readMinimizeToTray,
  readScanSchedule,
  readTheme,
  readUsbMonitorEnabled,
  writeAutostartMigrated,
  writeLanguage,
  writeMinimizeToTray,
  writeScanSchedule,
  writeTheme,
  writeUsbMonitorEnabled,
  type ScanSchedule,
  type Theme,
} from "./settingsStore";
import { useSystemPrefersDark } from "./useSystemPrefersDark";

export interface SettingsValue extends ClassTokens {
  theme: Theme;
  setTheme: (theme: Theme) => void;
  language: Language;
  setLanguage: (language: Language) => void;
  scanSchedule: ScanSchedule;
  setScanSchedule: (schedule: ScanSchedule) => void;
  minimizeToTray: boolean;
  setMinimizeToTray: (on: boolean) => void;
  usbMonitorEnabled: boolean;
  setUsbMonitorEnabled: (on: boolean) => void;
  // Whether the page is drawn dark: the theme, or for "system" the OS preference.
  resolvedDark: boolean;
  t: Translate;
  // The language last chosen (or the stored one at the start) could not be
  // shown, as its table could not be had; until the next choice.
  languageSwitchFailed: boolean;
}

export const SettingsContext = createContext<SettingsValue | null>(null);

const ignore = () => {};

// Holds the user's display and behaviour settings for the whole page, and tells
// the native side the two switches it keeps a flag of.
export function SettingsProvider({ children }: { children: ReactNode }) {
  const [theme, setThemeState] = useState(readTheme);
  // The start shows the stored language when its table is there (the start
  // page asked for it); one that is not, say because it was stored after the
  // start page read the storage, is asked for as a choice is, with a language
  // whose table is there shown meanwhile: Bulgarian, else the one the start
  // page fetched (the page starts only once it has one of the two).
  const [start] = useState(() => {
    const stored = readLanguage();
    const shown: Language = isLanguageLoaded(stored) ? stored : isLanguageLoaded("bg") ? "bg" : "en";
    return { stored, shown };
  });
  const [language, setLanguageState] = useState<Language>(start.shown);
  const [languageSwitchFailed, setLanguageSwitchFailed] = useState(false);
  // The language chosen last (or stored at the start), whether or not its
  // table is there yet, and the one shown.
  const languageAsked = useRef<Language>(start.shown);
  const languageShown = useRef<Language>(start.shown);
  // The language shown and the one stored are the same: a language is stored
  // once it is shown, and one whose table cannot be had leaves the shown one
  // stored, and the page says so until the next choice.
  const askLanguage = useCallback((next: Language) => {
    languageAsked.current = next;
    setLanguageSwitchFailed(false);
    const show = () => {
      languageShown.current = next;
      setLanguageState(next);
      writeLanguage(next);
    };
    // A language whose table is still being fetched takes over once it is
    // there, so no screen is drawn half in the other language; by then the
    // user may have chosen another, which stands.
    if (isLanguageLoaded(next)) show();
    else
      void loadLanguage(next).then(
        () => {
          if (languageAsked.current === next) show();
        },
        (e: unknown) => {
          console.warn("[orvexia] language table:", e);
          if (languageAsked.current !== next) return;
          languageAsked.current = languageShown.current;
          writeLanguage(languageShown.current);
          setLanguageSwitchFailed(true);
        },
      );
  }, []);
  const [scanSchedule, setScanScheduleState] = useState(readScanSchedule);
  const [minimizeToTray, setMinimizeToTrayState] = useState(readMinimizeToTray);
  const [usbMonitorEnabled, setUsbMonitorEnabledState] = useState(readUsbMonitorEnabled);
  const systemDark = useSystemPrefersDark();
  const resolvedDark = theme === "system" ? systemDark : theme === "dark";

  useEffect(() => {
    document.documentElement.lang = language;
  }, [language]);
  useEffect(() => {
    // The stored table is not there, so this only starts its fetch: the one
    // state set at once (no failure said yet) is already so.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    if (start.shown !== start.stored) askLanguage(start.stored);
  }, [start, askLanguage]);

  // Set before the paint, as the themed classes read it.
  useLayoutEffect(() => {
    document.body.classList.toggle("theme-light", !resolvedDark);
  }, [resolvedDark]);
  useEffect(() => () => document.body.classList.remove("theme-light"), []);

  // Once per mount (a ref, so a strict-mode re-run of the effect sends nothing
  // twice): the stored switches win over the native side's start-up defaults.
  const started = useRef(false);
  const initialSwitches = useRef({ minimizeToTray, usbMonitorEnabled });
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    invoke("set_minimize_to_tray", { enabled: initialSwitches.current.minimizeToTray }).catch(ignore);
    invoke("set_usb_monitor_enabled", { enabled: initialSwitches.current.usbMonitorEnabled }).catch(ignore);
    // The one-time autostart reset: the marker is written only once the native
    // side has done it, so a failed call is tried again at the next start.
    if (!readAutostartMigrated()) {
      invoke("set_autostart_enabled", { enabled: false, startInTrayOnLogin: false }).then(
        writeAutostartMigrated,
        ignore,
      );
    }
  }, []);

  const value = useMemo<SettingsValue>(
    () => ({
      theme,
      setTheme: (next) => {
        setThemeState(next);
        writeTheme(next);
      },
      language,
      setLanguage: askLanguage,
      scanSchedule,
      setScanSchedule: (next) => {
        setScanScheduleState(next);
        writeScanSchedule(next);
      },
      minimizeToTray,
      setMinimizeToTray: (on) => {
        setMinimizeToTrayState(on);
        writeMinimizeToTray(on);
        invoke("set_minimize_to_tray", { enabled: on }).catch(ignore);
      },
      usbMonitorEnabled,
      setUsbMonitorEnabled: (on) => {
        setUsbMonitorEnabledState(on);
        writeUsbMonitorEnabled(on);
        invoke("set_usb_monitor_enabled", { enabled: on }).catch(ignore);
      },
      resolvedDark,
      t: translatorFor(language),
      languageSwitchFailed,
      ...k_class_tokens,
    }),
    [theme, language, askLanguage, scanSchedule, minimizeToTray, usbMonitorEnabled, resolvedDark, languageSwitchFailed],
  );

  return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
}

export function useSettings(): SettingsValue {
  const value = useContext(SettingsContext);
  if (value === null) throw new Error("useSettings must be used within SettingsProvider");
  return value;
}
