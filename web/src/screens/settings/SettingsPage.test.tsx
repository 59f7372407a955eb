import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFake, renderPage } from "../../testing/render";
import { seedStorage } from "../../testing/storage";
import type { FakeNativeOptions } from "../../testing/fakeNative";
import { settle } from "../../testing/clock";
import { SettingsPage } from "./SettingsPage";

afterEach(() => {
  delete (navigator as { clipboard?: unknown }).clipboard;
});

// English, the one-time autostart reset already done, so that every
// set_autostart_enabled call seen here is the page's own.
const storage = { orvexia_lang: "en", orvexia_autostart_migrated_v13: "1", orvexia_usb_monitor: "0" };

async function open(native: FakeNativeOptions = {}, onDeactivate = vi.fn()) {
  const page = await renderPage(<SettingsPage onDeactivate={onDeactivate} />, { storage, native });
  return { ...page, onDeactivate };
}

const toggle = (name: string) => screen.getByRole("switch", { name });
const isOn = (name: string) => toggle(name).getAttribute("aria-checked") === "true";
const k_start = "Start with Windows";
const k_tray = "Start in notification area at login";
const k_failed = "Could not verify autostart with the OS. Try again.";

describe("the autostart switches", () => {
  it.each([
    {
      name: "turning autostart off while start-in-tray is on",
      at: { enabled: true, startInTray: true },
      sent: { enabled: false, startInTrayOnLogin: false },
      after: { start: false, tray: false },
    },
    {
      name: "turning it on keeps the start-in-tray preference that survived",
      at: { enabled: false, startInTray: true },
      sent: { enabled: true, startInTrayOnLogin: true },
      after: { start: true, tray: true },
    },
    {
      name: "turning it on without the tray preference",
      at: { enabled: false, startInTray: false },
      sent: { enabled: true, startInTrayOnLogin: false },
      after: { start: true, tray: false },
    },
  ])("$name", async ({ at, sent, after }) => {
    const { native } = await open({ state: { autostart: at } });
    expect([isOn(k_start), isOn(k_tray)]).toEqual([at.enabled, at.startInTray]);
    const held = native.hold("set_autostart_enabled");
    fireEvent.click(toggle(k_start));
    expect(await held.arrived).toEqual(sent);
    await settle();
    // Busy: both switches wait, and neither has moved yet.
    expect((toggle(k_start) as HTMLButtonElement).disabled).toBe(true);
    expect((toggle(k_tray) as HTMLButtonElement).disabled).toBe(true);
    expect(isOn(k_start)).toBe(at.enabled);
    await act(async () => held.release());
    await settle();
    expect([isOn(k_start), isOn(k_tray)]).toEqual([after.start, after.tray]);
    expect((toggle(k_start) as HTMLButtonElement).disabled).toBe(false);
    expect((toggle(k_tray) as HTMLButtonElement).disabled).toBe(!after.start);
    expect(native.state.autostart).toEqual({ enabled: after.start, startInTray: after.tray });
    expect(screen.queryByText(k_failed)).toBeNull();
  });

  it("a rejected autostart change leaves the switch where it was and says so, until the next try", async () => {
    const { native } = await open({ state: { autostart: { enabled: false, startInTray: false } } });
    native.override("set_autostart_enabled", () => {
      throw "registry write failed";
    });
    fireEvent.click(toggle(k_start));
    await settle();
    expect(isOn(k_start)).toBe(false);
    expect(screen.getByRole("alert").textContent).toBe(k_failed);
    expect((toggle(k_start) as HTMLButtonElement).disabled).toBe(false);
    native.override("set_autostart_enabled", undefined);
    const held = native.hold("set_autostart_enabled");
    fireEvent.click(toggle(k_start));
    await held.arrived;
    expect(screen.queryByText(k_failed)).toBeNull();
    await act(async () => held.release());
    await settle();
    expect(isOn(k_start)).toBe(true);
  });

  it("start-in-tray moves at once and stays after a rejection", async () => {
    const { native } = await open({ state: { autostart: { enabled: true, startInTray: false } } });
    native.override("set_autostart_start_in_tray", () => {
      throw "registry write failed";
    });
    fireEvent.click(toggle(k_tray));
    expect(isOn(k_tray)).toBe(true);
    await settle();
    expect(native.callsOf("set_autostart_start_in_tray")).toEqual([{ enabled: true }]);
    expect(isOn(k_tray)).toBe(true);
    expect(screen.getByRole("alert").textContent).toBe(k_failed);
  });

  it("rejected reads at opening leave both switches off", async () => {
    const reject = () => {
      throw "no registry";
    };
    await open({ overrides: { get_autostart_enabled: reject, get_autostart_start_in_tray: reject } });
    expect([isOn(k_start), isOn(k_tray)]).toEqual([false, false]);
    expect((toggle(k_tray) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("the elevation line", () => {
  it.each([
    { elevated: true, bootSafe: false, line: "Running as administrator (approve UAC when you start the app)." },
    { elevated: true, bootSafe: true, line: "Running as administrator (approve UAC when you start the app)." },
    {
      elevated: false,
      bootSafe: false,
      line: "Not running as administrator — close the app and open it again, then approve the UAC prompt.",
    },
    { elevated: false, bootSafe: true, line: null },
  ])("elevated $elevated, boot-safe $bootSafe", async ({ elevated, bootSafe, line }) => {
    await open({ state: { elevated, bootSafe } });
    expect(screen.queryByTestId("elevation-line")?.textContent ?? null).toBe(line);
  });

  it("shows none before or without an answer", async () => {
    await open({
      overrides: {
        get_elevation_status: () => {
          throw "token query failed";
        },
      },
    });
    expect(screen.queryByTestId("elevation-line")).toBeNull();
  });
});

describe("the page's other settings", () => {
  it("the choices and the store-backed switches take effect at once", async () => {
    const { native } = await open({ state: { usb: { policy_active: false, connected_storage_devices: [], blocked_count: 0, allowed_count: 0, last_check: "0", last_scan: "none" } } });
    fireEvent.click(screen.getByRole("button", { name: "Every 6 hours" }));
    expect(window.localStorage.getItem("orvexia_scan_schedule")).toBe("6h");
    fireEvent.click(screen.getByRole("button", { name: "Light" }));
    expect(document.body.classList.contains("theme-light")).toBe(true);
    fireEvent.click(toggle("Keep running in the system tray when closing"));
    expect(native.callsOf("set_minimize_to_tray").at(-1)).toEqual({ enabled: false });
    expect(screen.queryByTestId("usb-panel")).toBeNull();
    fireEvent.click(toggle("USB removable storage"));
    expect(native.callsOf("set_usb_monitor_enabled").at(-1)).toEqual({ enabled: true });
    expect(screen.getByTestId("usb-panel")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Bulgarian" }));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Настройки");
  });

  it("deactivates at once, without asking", async () => {
    const { onDeactivate } = await open();
    fireEvent.click(screen.getByRole("button", { name: "Deactivate" }));
    expect(onDeactivate).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("the advanced section", () => {
  it("starts closed; the diagnostic is copied, never shown, and a failed one takes the copy away", async () => {
    const writeText = vi.fn(async (_text: string) => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const { native, container } = await open({ state: { panicLogTail: ["boom"] } });
    expect((container.querySelector("details") as HTMLDetailsElement).open).toBe(false);
    const held = native.hold("export_system_diagnostic");
    fireEvent.click(screen.getByRole("button", { name: "Run diagnostic" }));
    await held.arrived;
    await settle();
    expect((screen.getByRole("button", { name: "Running…" }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => held.release());
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Copy report" }));
    const copied = JSON.parse(writeText.mock.calls[0][0]);
    expect(copied).toMatchObject({ appVersion: "1.0.0", panicLogTail: ["boom"] });
    expect(writeText.mock.calls[0][0]).toContain('\n  "appVersion": "1.0.0"');
    expect(container.textContent).not.toContain("appVersion");
    native.override("export_system_diagnostic", () => {
      throw "sc query failed";
    });
    fireEvent.click(screen.getByRole("button", { name: "Run diagnostic" }));
    await settle();
    expect(screen.queryByRole("button", { name: "Copy report" })).toBeNull();
    expect(screen.getByRole("button", { name: "Run diagnostic" })).toBeTruthy();
  });

  it("the connection test runs a sync that is not silent and tells its outcome", async () => {
    const { native } = await open();
    fireEvent.click(screen.getByRole("button", { name: "Test connection" }));
    expect((screen.getByRole("button", { name: "Testing…" }) as HTMLButtonElement).disabled).toBe(true);
    expect((await screen.findByRole("status", {}, { timeout: 10_000 })).textContent).toBe("Not enrolled — activate this device first.");
    // The non-silent sync leaves its audit line.
    expect(native.callsOf("audit_log_client").at(-1)).toMatchObject({ category: "portal_sync", message: "sync skipped: no activation token" });
    expect(screen.getByRole("button", { name: "Test connection" })).toBeTruthy();
    // The outcome, not its words, is kept: switching the language rewrites it.
    fireEvent.click(screen.getByRole("button", { name: "Bulgarian" }));
    expect(screen.getByRole("status").textContent).toBe("Няма активиране — първо активирайте устройството.");
  });
});

describe("the language choice", () => {
  afterEach(() => {
    vi.doUnmock("../../i18n/texts.en.json");
    vi.resetModules();
  });

  it("says beside it that the language could not be switched when its table cannot be had, the shown one still chosen", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.resetModules();
    vi.doMock("../../i18n/texts.en.json", async () => {
      throw new TypeError("Failed to fetch dynamically imported module");
    });
    await (await import("../../startup/languageTable")).startLanguageReady;
    const { SettingsProvider } = await import("../../settings/SettingsProvider");
    const { SettingsPage: FreshSettingsPage } = await import("./SettingsPage");
    seedStorage({ orvexia_autostart_migrated_v13: "1" });
    installFake();
    render(
      <SettingsProvider>
        <FreshSettingsPage onDeactivate={() => {}} />
      </SettingsProvider>,
    );
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "English" }));
    await vi.waitFor(() => expect(screen.queryByText("Езикът не можа да бъде сменен. Опитайте отново.")).not.toBeNull());
    expect(screen.getByRole("button", { name: "Български" }).getAttribute("aria-pressed")).toBe("true");
    expect(window.localStorage.getItem("orvexia_lang") ?? "bg").toBe("bg");

    fireEvent.click(screen.getByRole("button", { name: "Български" }));
    expect(screen.queryByText("Езикът не можа да бъде сменен. Опитайте отново.")).toBeNull();
  });
});
