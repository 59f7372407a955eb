// The Settings page: look, language and check schedule; autostart and the tray;
// USB monitoring with what the monitor sees; the support tools; deactivation.
import { useId } from "react";
import type { Language } from "../../i18n/translate";
import { useSettings } from "../../settings/SettingsProvider";
import type { ScanSchedule, Theme } from "../../settings/settingsStore";
import { ChoiceGroup, LanguageSwitchFailed, PageHeader, SurfaceCard, SwitchRow } from "../../ui";
import { AdvancedSection } from "./AdvancedSection";
import { elevationLine } from "./elevation";
import { UsbStatusPanel } from "./UsbStatusPanel";
import { useAutostart } from "./useAutostart";

function AutostartGroup() {
  const { t, mutedTextClass, minimizeToTray, setMinimizeToTray, usbMonitorEnabled, setUsbMonitorEnabled } =
    useSettings();
  const autostart = useAutostart();
  const line = elevationLine(autostart.elevation);
  const red = "light:text-red-600 dark:text-red-400";
  const emerald = "light:text-emerald-700 dark:text-emerald-400";
  const amber = "light:text-amber-700 dark:text-amber-400";
  return (
    <fieldset className="min-w-0">
      <legend className={`mb-1 text-xs font-semibold uppercase tracking-wider ${mutedTextClass}`}>
        {t("settings.autostartTitle")}
      </legend>
      <SwitchRow
        label={t("settings.startWithWindows")}
        checked={autostart.enabled}
        onChange={autostart.setEnabled}
        disabled={autostart.busy}
      />
      {autostart.failed && (
        <p role="alert" className={`text-xs ${red}`}>
          {t("settings.autostartVerifyFailed")}
        </p>
      )}
      {line !== null && (
        <p data-testid="elevation-line" data-line={line} className={`py-1 text-xs ${line === "admin" ? emerald : amber}`}>
          {line === "admin" ? t("settings.elevationAdmin") : t("settings.elevationLimited")}
        </p>
      )}
      <SwitchRow
        label={t("settings.startInTrayOnLogin")}
        checked={autostart.startInTray}
        onChange={autostart.setStartInTray}
        disabled={autostart.busy || !autostart.enabled}
      />
      <SwitchRow label={t("settings.minimizeToTrayCheckbox")} checked={minimizeToTray} onChange={setMinimizeToTray} />
      <SwitchRow label={t("settings.usbMonitorTitle")} checked={usbMonitorEnabled} onChange={setUsbMonitorEnabled} />
      {usbMonitorEnabled && <UsbStatusPanel />}
    </fieldset>
  );
}

export function SettingsPage({ onDeactivate }: { onDeactivate: () => void }) {
  const { t, theme, setTheme, language, setLanguage, scanSchedule, setScanSchedule, mutedTextClass, borderSubtleClass } =
    useSettings();
  const heading = useId();
  const deactivateLook = "light:text-zinc-700 light:hover:bg-red-50 light:hover:text-red-600 dark:text-zinc-300 dark:hover:bg-red-500/10 dark:hover:text-red-400";
  return (
    <section aria-labelledby={heading} data-screen="settings" className="flex flex-col gap-5">
      <PageHeader id={heading} title={t("header.settingsTitle")} flush />
      <SurfaceCard padding="md" className="flex flex-col gap-7">
        {/* Not stretched: stretching the columns makes the agent's web view size
            the row as if the choices had wrapped, leaving a gap below them. */}
        <div className="grid items-start gap-6 lg:grid-cols-2">
          <div className="flex flex-col gap-6">
            <ChoiceGroup<Theme>
              legend={t("settings.theme")}
              value={theme}
              onChange={setTheme}
              choices={[
                { value: "dark", label: t("settings.themeDark") },
                { value: "light", label: t("settings.themeLight") },
                { value: "system", label: t("settings.themeSystem") },
              ]}
            />
            <div className="flex flex-col gap-2">
              <ChoiceGroup<Language>
                legend={t("settings.lang")}
                value={language}
                onChange={setLanguage}
                choices={[
                  { value: "bg", label: t("settings.langBg") },
                  { value: "en", label: t("settings.langEn") },
                ]}
              />
              <LanguageSwitchFailed />
            </div>
          </div>
          <ChoiceGroup<ScanSchedule>
            legend={t("settings.scan")}
            value={scanSchedule}
            onChange={setScanSchedule}
            choices={[
              { value: "manual", label: t("settings.scanManual") },
              { value: "15m", label: t("settings.scan15m") },
              { value: "1h", label: t("settings.scan1h") },
              { value: "6h", label: t("settings.scan6h") },
              { value: "24h", label: t("settings.scan24h") },
            ]}
          />
        </div>
        <AutostartGroup />
        <AdvancedSection />
        <div className={`flex flex-wrap items-center justify-between gap-3 border-t pt-5 ${borderSubtleClass}`}>
          <span className={`text-sm font-medium ${mutedTextClass}`}>{t("settings.deactivateSection")}</span>
          <button
            type="button"
            onClick={onDeactivate}
            className={`rounded-lg px-3 py-1.5 text-sm font-medium transition-colors focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent ${deactivateLook}`}
          >
            {t("settings.deactivate")}
          </button>
        </div>
      </SurfaceCard>
    </section>
  );
}
