import { ShieldCheck } from "lucide-react";
import { DisplayChoices } from "./screens/placeholders";
import { useSettings } from "./settings/SettingsProvider";
import { PageContainer, PageHeader } from "./ui";

// What an unenrolled device shows under the title bar until the activation
// screen takes its place.
export function StartPage() {
  const { t, shellClass } = useSettings();
  return (
    <div className={`${shellClass} orvexia-app-scroll h-full overflow-y-auto`} data-testid="start-page">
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
        <DisplayChoices />
      </PageContainer>
    </div>
  );
}
