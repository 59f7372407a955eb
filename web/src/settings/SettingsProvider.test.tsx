import { act, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { advance, settle, startFakeClock } from "../testing/clock";
import { setColorScheme } from "../testing/matchMedia";
import { installFake, renderPage } from "../testing/render";
import { breakStorage } from "../testing/storage";
import type { Language } from "../i18n/translate";
import { SettingsProvider, useSettings, type SettingsValue } from "./SettingsProvider";

let settings: SettingsValue;
function Probe() {
  settings = useSettings();
  return <p data-testid="probe">{settings.t("nav.dashboard")}</p>;
}

const startupCommands = ["set_minimize_to_tray", "set_usb_monitor_enabled", "set_autostart_enabled"];

describe("SettingsProvider", () => {
  it("starts from empty storage dark, in Bulgarian, manual, both switches on, and tells the native side once", async () => {
    const { native } = await renderPage(<Probe />);
    expect(settings).toMatchObject({
      theme: "dark",
      language: "bg",
      scanSchedule: "manual",
      minimizeToTray: true,
      usbMonitorEnabled: true,
      resolvedDark: true,
    });
    expect(screen.getByTestId("probe").textContent).toBe("Табло");
    expect(document.documentElement.lang).toBe("bg");
    expect(document.body.classList.contains("theme-light")).toBe(false);
    const sent = native.calls.filter((c) => startupCommands.includes(c.name)).map((c) => [c.name, c.args]);
    expect(sent).toEqual([
      ["set_minimize_to_tray", { enabled: true }],
      ["set_usb_monitor_enabled", { enabled: true }],
      ["set_autostart_enabled", { enabled: false, startInTrayOnLogin: false }],
    ]);
    expect(window.localStorage.getItem("orvexia_autostart_migrated_v13")).toBe("1");
    expect(native.state).toMatchObject({ minimizeToTray: true, usbMonitorEnabled: true });
  });

  it("pushes the stored switches and skips the autostart reset once it is done", async () => {
    const { native } = await renderPage(<Probe />, {
      storage: {
        orvexia_minimize_to_tray: "0",
        orvexia_usb_monitor: "0",
        orvexia_autostart_migrated_v13: "1",
        orvexia_lang: "en",
        orvexia_theme: "light",
      },
    });
    expect(native.callsOf("set_minimize_to_tray")).toEqual([{ enabled: false }]);
    expect(native.callsOf("set_usb_monitor_enabled")).toEqual([{ enabled: false }]);
    expect(native.callsOf("set_autostart_enabled")).toEqual([]);
    expect(screen.getByTestId("probe").textContent).toBe("Dashboard");
    expect(document.documentElement.lang).toBe("en");
    expect(document.body.classList.contains("theme-light")).toBe(true);
  });

  it("writes the reset's marker only after the call succeeded, and tries again at the next start", async () => {
    const native = installFake({
      overrides: {
        set_autostart_enabled: () => {
          throw "autostart verification failed after sync";
        },
      },
    });
    const first = render(
      <SettingsProvider>
        <Probe />
      </SettingsProvider>,
    );
    await settle();
    expect(native.callsOf("set_autostart_enabled")).toHaveLength(1);
    expect(window.localStorage.getItem("orvexia_autostart_migrated_v13")).toBeNull();
    first.unmount();

    native.override("set_autostart_enabled", undefined);
    const held = native.hold("set_autostart_enabled");
    render(
      <SettingsProvider>
        <Probe />
      </SettingsProvider>,
    );
    expect(await held.arrived).toEqual({ enabled: false, startInTrayOnLogin: false });
    // Not before the native side has answered.
    expect(window.localStorage.getItem("orvexia_autostart_migrated_v13")).toBeNull();
    held.release();
    await settle();
    expect(window.localStorage.getItem("orvexia_autostart_migrated_v13")).toBe("1");
    expect(native.state.autostart.enabled).toBe(false);
  });

  it("draws the first screen before any start-up call is answered", async () => {
    const native = installFake();
    const held = native.hold("set_minimize_to_tray");
    render(
      <SettingsProvider>
        <Probe />
      </SettingsProvider>,
    );
    expect(screen.getByTestId("probe").textContent).toBe("Табло");
    held.release();
    await settle();
  });

  it("keeps working on a storage that throws, with the defaults, and changes state on a refused write", async () => {
    breakStorage("throwing");
    const { native } = await renderPage(<Probe />);
    expect(settings.language).toBe("bg");
    act(() => settings.setLanguage("en"));
    expect(screen.getByTestId("probe").textContent).toBe("Dashboard");
    expect(native.callsOf("set_autostart_enabled")).toHaveLength(1);
  });

  it("stores each setter's value, and the two switches tell the native side, errors ignored", async () => {
    const { native } = await renderPage(<Probe />);
    native.override("set_usb_monitor_enabled", () => {
      throw "USB lock error: poisoned";
    });
    act(() => {
      settings.setTheme("light");
      settings.setScanSchedule("24h");
      settings.setMinimizeToTray(false);
      settings.setUsbMonitorEnabled(false);
    });
    await settle();
    expect({ ...window.localStorage }).toMatchObject({
      orvexia_theme: "light",
      orvexia_scan_schedule: "24h",
      orvexia_minimize_to_tray: "0",
      orvexia_usb_monitor: "0",
    });
    expect(native.callsOf("set_minimize_to_tray")).toEqual([{ enabled: true }, { enabled: false }]);
    expect(native.callsOf("set_usb_monitor_enabled")).toEqual([{ enabled: true }, { enabled: false }]);
    expect(native.state.minimizeToTray).toBe(false);
    expect(settings.usbMonitorEnabled).toBe(false);
    expect(settings.resolvedDark).toBe(false);
    expect(document.body.classList.contains("theme-light")).toBe(true);
  });

  it("follows the operating system's colour scheme live for the theme 'system'", async () => {
    setColorScheme("light");
    await renderPage(<Probe />, { storage: { orvexia_theme: "system" } });
    expect(settings.resolvedDark).toBe(false);
    expect(document.body.classList.contains("theme-light")).toBe(true);
    act(() => setColorScheme("dark"));
    expect(settings.resolvedDark).toBe(true);
    expect(document.body.classList.contains("theme-light")).toBe(false);
    // A fixed theme no longer follows it.
    act(() => settings.setTheme("light"));
    act(() => setColorScheme("dark"));
    expect(settings.resolvedDark).toBe(false);
  });

  it("takes the theme-light class away when it unmounts", async () => {
    const { unmount } = await renderPage(<Probe />, { storage: { orvexia_theme: "light" } });
    expect(document.body.classList.contains("theme-light")).toBe(true);
    unmount();
    expect(document.body.classList.contains("theme-light")).toBe(false);
  });

  it("answers outside the provider with its error", () => {
    const quiet = console.error;
    console.error = () => {};
    try {
      expect(() => render(<Probe />)).toThrow("useSettings must be used within SettingsProvider");
    } finally {
      console.error = quiet;
    }
  });

  it("stamps each native call with the page's clock", async () => {
    startFakeClock("2026-03-29T02:59:59");
    const native = installFake();
    render(
      <SettingsProvider>
        <Probe />
      </SettingsProvider>,
    );
    await advance(0);
    const at = native.calls.map((c) => c.at);
    expect(new Set(at)).toEqual(new Set([new Date("2026-03-29T02:59:59").getTime()]));
  });
});

describe("switching the language before its table is there", () => {
  // A page started as the start page starts it (the stored language's table
  // first), whose `table` (English unless said) comes when the test lets it
  // (or at once, when not `tableHeld`), or never (`fails`).
  // `storedLate`: a language stored after the start page read the storage and
  // before the settings did (a page started while a test, or another window,
  // writes it).
  async function freshPage({
    table = "en" as Language,
    fails = false,
    tableHeld = true,
    storedLate = null as string | null,
  } = {}) {
    vi.resetModules();
    let release!: () => void;
    const tableLetGo = tableHeld ? new Promise<void>((resolve) => (release = resolve)) : Promise.resolve();
    vi.doMock(`../i18n/texts.${table}.json`, async (importOriginal) => {
      await tableLetGo;
      if (fails) throw new TypeError("Failed to fetch dynamically imported module");
      return importOriginal();
    });
    await (await import("../startup/languageTable")).startLanguageReady;
    if (storedLate !== null) window.localStorage.setItem("orvexia_lang", storedLate);
    const fresh = await import("./SettingsProvider");
    const tables = await import("../i18n/translate");
    let value!: SettingsValue;
    function FreshProbe() {
      value = fresh.useSettings();
      return <p data-testid="probe">{value.t("nav.dashboard")}</p>;
    }
    await renderPage(
      <fresh.SettingsProvider>
        <FreshProbe />
      </fresh.SettingsProvider>,
    );
    return {
      settings: () => value,
      // Lets the table come and waits until the page's loader has it.
      release: async () => {
        release?.();
        if (!fails) await vi.waitFor(() => expect(tables.isLanguageLoaded(table)).toBe(true));
        await settle();
      },
    };
  }

  afterEach(() => {
    vi.doUnmock("../i18n/texts.bg.json");
    vi.doUnmock("../i18n/texts.en.json");
    vi.resetModules();
  });

  it("keeps the language asked for last when the earlier one's table arrives after it", async () => {
    const page = await freshPage();
    act(() => page.settings().setLanguage("en"));
    await settle();
    // Still Bulgarian while the table is on its way, and so is what is stored.
    expect(screen.getByTestId("probe").textContent).toBe("Табло");
    expect(window.localStorage.getItem("orvexia_lang")).toBe(null);

    act(() => page.settings().setLanguage("bg"));
    await page.release();
    expect(window.localStorage.getItem("orvexia_lang")).toBe("bg");
    expect(page.settings().language).toBe("bg");
    expect(screen.getByTestId("probe").textContent).toBe("Табло");
    expect(document.documentElement.lang).toBe("bg");

    // Asked again, English now comes at once.
    act(() => page.settings().setLanguage("en"));
    expect(screen.getByTestId("probe").textContent).toBe("Dashboard");
  });

  it("stores English once it is shown", async () => {
    const page = await freshPage();
    act(() => page.settings().setLanguage("en"));
    await page.release();
    expect(screen.getByTestId("probe").textContent).toBe("Dashboard");
    expect(window.localStorage.getItem("orvexia_lang")).toBe("en");
    expect(page.settings().languageSwitchFailed).toBe(false);
  });

  it("keeps Bulgarian shown and stored when the English table cannot be had, and says so until the next choice", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const page = await freshPage({ fails: true });
    act(() => page.settings().setLanguage("en"));
    await page.release();
    expect(screen.getByTestId("probe").textContent).toBe("Табло");
    expect(page.settings().language).toBe("bg");
    expect(window.localStorage.getItem("orvexia_lang")).toBe("bg");
    expect(document.documentElement.lang).toBe("bg");
    expect(page.settings().languageSwitchFailed).toBe(true);

    act(() => page.settings().setLanguage("bg"));
    expect(page.settings().languageSwitchFailed).toBe(false);
  });

  it("starts in Bulgarian, stored as such, when the stored English table could not be had at the start", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    window.localStorage.setItem("orvexia_lang", "en");
    const page = await freshPage({ fails: true, tableHeld: false });
    await settle();
    expect(screen.getByTestId("probe").textContent).toBe("Табло");
    expect(page.settings().language).toBe("bg");
    expect(window.localStorage.getItem("orvexia_lang")).toBe("bg");
    expect(page.settings().languageSwitchFailed).toBe(true);
  });

  it("shows a language stored after the start page read the storage once its table comes, and keeps it stored", async () => {
    const page = await freshPage({ storedLate: "en" });
    expect(screen.getByTestId("probe").textContent).toBe("Табло");
    await page.release();
    expect(screen.getByTestId("probe").textContent).toBe("Dashboard");
    expect(page.settings().language).toBe("en");
    expect(window.localStorage.getItem("orvexia_lang")).toBe("en");
    expect(page.settings().languageSwitchFailed).toBe(false);
  });

  // The start page fetched the English table it read from the storage; the
  // page is drawn in it, never in keys, until the Bulgarian one comes.
  it("draws an English start in English until a Bulgarian stored since has its table", async () => {
    window.localStorage.setItem("orvexia_lang", "en");
    const page = await freshPage({ table: "bg", storedLate: "bg" });
    expect(screen.getByTestId("probe").textContent).toBe("Dashboard");
    expect(page.settings().language).toBe("en");
    await page.release();
    expect(screen.getByTestId("probe").textContent).toBe("Табло");
    expect(page.settings().language).toBe("bg");
    expect(window.localStorage.getItem("orvexia_lang")).toBe("bg");
    expect(page.settings().languageSwitchFailed).toBe(false);
  });
});
