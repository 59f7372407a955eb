import { Eye, FileCheck, LoaderCircle, RefreshCw, Shield, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { relativeTimePhrase } from "../../i18n/relativeTime";
import type { LiveSignalsState } from "../../portal/liveSignals";
import type { Nis2SummaryState } from "../../portal/summaryPolls";
import { useSettings } from "../../settings/SettingsProvider";
import { SurfaceCard } from "../../ui";
import { eventsThisMonth } from "./healthStatus";

export interface PlanCardProps {
  lastScanAt: number | null;
  liveEvents: LiveSignalsState;
  nis2Summary: Nis2SummaryState;
  running: boolean;
  onRefresh: () => void;
}

export function PlanCard({ lastScanAt, liveEvents, nis2Summary, running, onRefresh }: PlanCardProps) {
  const { t, language, mutedTextClass, borderSubtleClass } = useSettings();
  const nis2Line =
    nis2Summary.status === "ok"
      ? t("health.plan.nis2Score", { score: Math.round(nis2Summary.overallScore) })
      : t("health.plan.nis2Portal");
  const lastScan =
    lastScanAt === null
      ? t("health.plan.lastScanNever")
      : t("health.plan.lastScan", { time: relativeTimePhrase(lastScanAt, language) });
  return (
    <SurfaceCard padding="md">
      <h2 className="text-base font-semibold">{t("health.plan.title")}</h2>
      <p className="mt-1 text-sm font-semibold text-orvexia-accent">{t("health.plan.package")}</p>
      <ul className="mt-4 flex flex-col gap-3">
        <PlanRow icon={Shield}>{t("health.plan.realtime")}</PlanRow>
        <PlanRow icon={Eye}>{t("health.plan.soc")}</PlanRow>
        <PlanRow icon={FileCheck} detail={nis2Line}>
          {t("health.plan.nis2")}
        </PlanRow>
      </ul>
      <div className={`mt-4 flex flex-col gap-1 border-t pt-4 text-sm ${borderSubtleClass} ${mutedTextClass}`}>
        <p>{t("health.plan.eventsMonth", { n: eventsThisMonth(liveEvents) })}</p>
        <p>{lastScan}</p>
      </div>
      <button
        type="button"
        onClick={onRefresh}
        disabled={running}
        aria-busy={running}
        className="mt-4 inline-flex w-full items-center justify-center gap-2 rounded-xl bg-orvexia-primary px-4 py-2.5 text-sm font-semibold text-white shadow-lg shadow-orvexia-accent/20 transition-colors hover:bg-orvexia-accent-deep focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent/70 focus-visible:ring-offset-2 disabled:cursor-not-allowed disabled:opacity-70"
      >
        {running ? (
          <LoaderCircle aria-hidden data-testid="refresh-spinner" className="h-4 w-4 animate-spin" />
        ) : (
          <RefreshCw aria-hidden className="h-4 w-4" />
        )}
        {t("health.plan.refreshChecks")}
      </button>
    </SurfaceCard>
  );
}

function PlanRow({ icon: Icon, detail, children }: { icon: LucideIcon; detail?: string; children: ReactNode }) {
  const { mutedTextClass } = useSettings();
  const tile = "light:bg-emerald-50 light:text-emerald-600 dark:bg-emerald-500/15 dark:text-emerald-400";
  return (
    <li className="flex items-start gap-3">
      <span className={`flex h-9 w-9 shrink-0 items-center justify-center rounded-lg ${tile}`}>
        <Icon aria-hidden className="h-4 w-4" />
      </span>
      <div className="min-w-0 pt-1.5 text-sm">
        <p className="font-medium">{children}</p>
        {detail !== undefined && <p className={`mt-0.5 text-xs ${mutedTextClass}`}>{detail}</p>}
      </div>
    </li>
  );
}
