import { render, type RenderResult } from "@testing-library/react";
import type { ReactElement } from "react";
import { translatorFor, type Language } from "../i18n/translate";
import { k_class_tokens } from "../settings/classTokens";
import { SettingsContext, SettingsProvider, type SettingsValue } from "../settings/SettingsProvider";
import { createFakeNative, installFakeNative, type FakeNative, type FakeNativeOptions } from "./fakeNative";
import { seedStorage } from "./storage";
import { settle } from "./clock";

// A fake native door, installed where the page's door finds the host; taken
// away again after each test by the common set-up.
export function installFake(options: FakeNativeOptions = {}): FakeNative {
  const fake = createFakeNative(options);
  installFakeNative(fake);
  return fake;
}

export interface PageRenderOptions {
  // Local storage as the page finds it at start.
  storage?: Record<string, string>;
  // The native door: a fake made from these options, or the one given.
  native?: FakeNative | FakeNativeOptions;
}

// Renders `ui` the way the page runs it: under the real SettingsProvider, with
// the given storage and a fake native door; waits for the start-up calls.
export async function renderPage(
  ui: ReactElement,
  options: PageRenderOptions = {},
): Promise<RenderResult & { native: FakeNative }> {
  if (options.storage) seedStorage(options.storage);
  const native =
    options.native && "host" in options.native
      ? (installFakeNative(options.native), options.native)
      : installFake((options.native as FakeNativeOptions | undefined) ?? {});
  const result = render(ui, { wrapper: SettingsProvider });
  await settle();
  return { ...result, native };
}

// A hand-made settings value, for rendering one component in a given language
// and theme without the provider (setters record nothing and change nothing).
export function settingsValue(overrides: Partial<SettingsValue> & { language?: Language } = {}): SettingsValue {
  const language = overrides.language ?? "bg";
  const resolvedDark = overrides.resolvedDark ?? true;
  const noop = () => {};
  return {
    theme: resolvedDark ? "dark" : "light",
    setTheme: noop,
    language,
    setLanguage: noop,
    scanSchedule: "manual",
    setScanSchedule: noop,
    minimizeToTray: true,
    setMinimizeToTray: noop,
    usbMonitorEnabled: true,
    setUsbMonitorEnabled: noop,
    resolvedDark,
    t: translatorFor(language),
    languageSwitchFailed: false,
    ...k_class_tokens,
    ...overrides,
  };
}

export function renderWithSettings(ui: ReactElement, overrides: Partial<SettingsValue> = {}): RenderResult {
  const value = settingsValue(overrides);
  // As a wrapper, so rerender keeps the settings.
  return render(ui, {
    wrapper: ({ children }) => <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>,
  });
}
