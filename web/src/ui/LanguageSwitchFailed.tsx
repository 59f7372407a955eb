import { useSettings } from "../settings/SettingsProvider";

// The language chosen could not be shown (its table could not be had); the one
// shown stays chosen. Said beside the language switches, until the next choice.
export function LanguageSwitchFailed({ className = "" }: { className?: string }) {
  const { t, languageSwitchFailed } = useSettings();
  if (!languageSwitchFailed) return null;
  return (
    <p role="alert" className={`text-sm light:text-red-700 dark:text-red-400 ${className}`}>
      {t("settings.langSwitchFailed")}
    </p>
  );
}
