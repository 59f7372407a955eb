// Stand-ins for the screens that are not built yet, one per page the shell can
// show, each with the inputs its real screen takes. A screen that lands in its
// own folder replaces its stand-in here and in the shell's routes.
import { ArrowLeft } from "lucide-react";
import { useId, type ReactNode } from "react";
import type { Language } from "../i18n/translate";
import { useSettings } from "../settings/SettingsProvider";
import type { Theme } from "../settings/settingsStore";
import type { DetailKind, PageId } from "../shell/pages";
import { ProtectionStatusCard } from "../shell/ProtectionStatusCard";
import { ChoiceGroup, PageHeader, SurfaceCard } from "../ui";

type Navigate = (page: PageId) => void;

function Skeleton() {
  const { resolvedDark } = useSettings();
  const bar = resolvedDark ? "bg-zinc-800/70" : "bg-zinc-200/80";
  return (
    <div aria-hidden className="grid gap-4 md:grid-cols-2">
      {[0, 1].map((i) => (
        <SurfaceCard key={i} padding="md">
          <div className={`h-3 w-1/3 rounded-full ${bar}`} />
          <div className={`mt-4 h-2.5 w-4/5 rounded-full ${bar} opacity-70`} />
          <div className={`mt-2.5 h-2.5 w-3/5 rounded-full ${bar} opacity-70`} />
        </SurfaceCard>
      ))}
    </div>
  );
}

// The display settings, which the Settings page will hold among its others.
export function DisplayChoices() {
  const { t, theme, setTheme, language, setLanguage } = useSettings();
  return (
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
  );
}

interface PlaceholderProps {
  titleKey: string;
  page: string;
  actions?: ReactNode;
  children?: ReactNode;
}

function Placeholder({ titleKey, page, actions, children }: PlaceholderProps) {
  const { t } = useSettings();
  const id = useId();
  return (
    <section aria-labelledby={id} data-screen={page} className="flex flex-col gap-5">
      <PageHeader id={id} title={t(titleKey)} actions={actions} />
      {children ?? <Skeleton />}
    </section>
  );
}

// The dashboard opens with the protection card, whatever else it will hold.
export function DashboardPage(_props: { navigate: Navigate }) {
  return (
    <Placeholder titleKey="nav.dashboard" page="dashboard">
      <ProtectionStatusCard />
      <Skeleton />
    </Placeholder>
  );
}

export function CompliancePage(_props: { navigate: Navigate }) {
  return <Placeholder titleKey="nav.compliance" page="compliance" />;
}

export function HandbookPage(_props: { navigate: Navigate }) {
  return <Placeholder titleKey="nav.handbook" page="handbook" />;
}

export function SignalsPage() {
  return <Placeholder titleKey="nav.logs" page="logs" />;
}

export function TicketsPage() {
  return <Placeholder titleKey="nav.tickets" page="tickets" />;
}

export function SettingsPage(_props: { onDeactivate: () => void }) {
  return (
    <Placeholder titleKey="header.settings" page="settings">
      <DisplayChoices />
    </Placeholder>
  );
}

const detailTitles: Record<DetailKind, string> = {
  vuln: "summary.detail.vulnTitle",
  sca: "summary.detail.scaTitle",
  nis2: "summary.detail.nis2Title",
};

export function SummaryDetailView({ kind, onBack }: { kind: DetailKind; onBack: () => void; navigate: Navigate }) {
  const { t, borderSubtleClass } = useSettings();
  return (
    <Placeholder
      titleKey={detailTitles[kind]}
      page={`summary-${kind}`}
      actions={
        <button
          type="button"
          onClick={onBack}
          className={`inline-flex items-center gap-2 rounded-lg border px-3 py-1.5 text-sm font-medium ${borderSubtleClass}`}
        >
          <ArrowLeft aria-hidden className="h-4 w-4" />
          {t("summary.detail.back")}
        </button>
      }
    />
  );
}
