import { ShieldCheck } from "lucide-react";
import { useSettings } from "./settings/SettingsProvider";
import type { Theme } from "./settings/settingsStore";
import type { Language } from "./i18n/translate";
import { ChoiceGroup, PageContainer, PageHeader, SurfaceCard } from "./ui";

// The root under the settings provider until the activation gate takes its place.
export function StartPage({ enrolled = false }: { enrolled?: boolean }) {
  const { t, shellClass, theme, setTheme, language, setLanguage } = useSettings();
  return (
    <div className={`${shellClass} min-h-screen`} data-testid="start-page" data-enrolled={enrolled}>
      <PageContainer as="main" labelledBy="start-title">
        <PageHeader
          id="start-title"
          variant="large"
          title={
            <span className="flex items-center gap-3">
              <ShieldCheck className="h-8 w-8 text-[#C45C26]" aria-hidden />
              {t("header.brand")}
            </span>
          }
          subtitle={t("header.subtitle")}
        />
        <SurfaceCard>
          <div className="grid gap-6 sm:grid-cols-2">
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
            <ChoiceGroup<Language>
              legend={t("settings.lang")}
              value={language}
              onChange={setLanguage}
              choices={[
                { value: "bg", label: t("settings.langBg") },
                { value: "en", label: t("settings.langEn") },
              ]}
            />
          </div>
        </SurfaceCard>
      </PageContainer>
    </div>
  );
}
