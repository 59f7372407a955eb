// The language and theme switches in the bottom right corner of the screens a
// new user meets before the application (there are no settings yet).
import { Globe, Moon, Sun } from "lucide-react";
import { useSettings } from "../settings/SettingsProvider";
import type { Theme } from "../settings/settingsStore";
import { LanguageSwitchFailed } from "../ui";

const k_next_theme: Record<Theme, Theme> = { dark: "light", light: "system", system: "dark" };
const k_theme_label: Record<Theme, string> = {
  dark: "settings.themeDark",
  light: "settings.themeLight",
  system: "settings.themeSystem",
};

export function CornerSwitches() {
  const { t, language, setLanguage, theme, setTheme, resolvedDark } = useSettings();
  const button = "light:border-zinc-300 light:bg-white/90 light:text-zinc-700 light:hover:border-zinc-400 light:hover:text-zinc-950 dark:border-zinc-700/80 dark:bg-zinc-900/85 dark:text-zinc-200 dark:hover:border-zinc-500 dark:hover:text-white";
  const style = `orvexia-veyra-no-drag inline-flex h-9 items-center gap-1.5 rounded-full border px-3 text-xs font-semibold shadow-lg backdrop-blur transition-colors ${button}`;
  const ThemeIcon = resolvedDark ? Moon : Sun;
  return (
    <div data-testid="corner-switches" className="fixed bottom-4 right-4 z-40 flex gap-2">
      {/* Above the switches, so that they stay where they are. */}
      <LanguageSwitchFailed
        className={`absolute bottom-full right-0 mb-2 w-max max-w-[min(28rem,calc(100vw-2rem))] rounded-xl border px-3 py-2 shadow-lg backdrop-blur ${
          "light:border-red-200 light:bg-white/95 dark:border-red-500/40 dark:bg-zinc-900/95"
        }`}
      />
      <button
        type="button"
        title={t("settings.lang")}
        aria-label={t("settings.lang")}
        onClick={() => setLanguage(language === "bg" ? "en" : "bg")}
        className={style}
      >
        <Globe aria-hidden className="h-4 w-4" />
        <span>{language === "bg" ? "EN" : "BG"}</span>
      </button>
      <button
        type="button"
        title={t("settings.theme")}
        aria-label={t("settings.theme")}
        data-theme={theme}
        onClick={() => setTheme(k_next_theme[theme])}
        className={style}
      >
        <ThemeIcon aria-hidden className="h-4 w-4" />
        <span>{t(k_theme_label[theme])}</span>
      </button>
    </div>
  );
}
