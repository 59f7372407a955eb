// The start page: the protection card over the three summary cards, each of
// which opens its detail view. It only shows what the agent state holds.
import { useSettings } from "../../settings/SettingsProvider";
import type { DetailKind, PageId } from "../../shell/pages";
import { ProtectionStatusCard } from "../../shell/ProtectionStatusCard";
import { SecuritySummaryWidgets } from "./SecuritySummaryWidgets";

const detailPages: Record<DetailKind, PageId> = {
  vuln: "summaryVuln",
  sca: "summarySca",
  nis2: "summaryNis2",
};

export function detailPageOf(kind: string): PageId {
  return kind === "vuln" || kind === "sca" ? detailPages[kind] : detailPages.nis2;
}

export function DashboardPage({ navigate }: { navigate: (page: PageId) => void }) {
  const { cardClass } = useSettings();
  return (
    <section
      data-screen="dashboard"
      className={`${cardClass} mx-auto flex w-full max-w-4xl flex-col gap-4 p-3 sm:gap-5 sm:p-5`}
    >
      <ProtectionStatusCard />
      <SecuritySummaryWidgets openDetail={(kind) => navigate(detailPageOf(kind))} />
    </section>
  );
}
