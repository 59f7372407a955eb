// The dashboard's three summary cards: the device's vulnerabilities and
// compliance checks, and the organisation's NIS2 score, each opening its
// detail view.
import { Scale, Shield, ShieldAlert, ShieldCheck, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { useAgent } from "../../agent/AgentProvider";
import type { DetailKind } from "../../shell/pages";
import { useSettings } from "../../settings/SettingsProvider";
import { k_focus_ring, panelToneClass, tileClasses, toneTextClass, type PanelTone, type TileVariant } from "./cardTones";
import {
  complianceTone,
  complianceTotals,
  percentText,
  severityCounts,
  vulnerabilityTone,
  vulnerabilityTotal,
} from "../../portal/summaryFigures";

export interface SecuritySummaryWidgetsProps {
  openDetail: (kind: DetailKind) => void;
}

interface CardHeaderProps {
  icon: LucideIcon;
  iconClass: string;
  title: string;
  figure?: string | number;
}

function CardHeader({ icon: Icon, iconClass, title, figure }: CardHeaderProps) {
  return (
    <div className="flex items-start justify-between gap-3">
      <div className="flex min-w-0 items-start gap-2.5">
        <Icon aria-hidden className={`mt-0.5 h-5 w-5 shrink-0 ${iconClass}`} />
        <h3 title={title} className="line-clamp-2 text-sm font-semibold leading-snug sm:text-base lg:line-clamp-3">
          {title}
        </h3>
      </div>
      {figure !== undefined && (
        <span className="shrink-0 text-2xl font-semibold leading-none tabular-nums sm:text-3xl">{figure}</span>
      )}
    </div>
  );
}

interface CountTileProps {
  label: string;
  longLabel: string;
  count: number;
  variant: TileVariant;
}

function CountTile({ label, longLabel, count, variant }: CountTileProps) {
  const tile = tileClasses(variant);
  return (
    <div className={`min-w-0 rounded-xl border px-2.5 py-2 ${tile.box}`}>
      <div title={longLabel} className={`truncate text-[0.6875rem] font-semibold uppercase tracking-wide ${tile.label}`}>
        {label}
      </div>
      <div className={`mt-0.5 text-xl font-semibold tabular-nums ${tile.count}`}>{count}</div>
    </div>
  );
}

interface SummaryCardProps {
  tone: PanelTone;
  // A clickable card opens its detail view; the others are plain panels.
  onOpen?: () => void;
  label?: string;
  testId: string;
  children: ReactNode;
}

function SummaryCard({ tone, onOpen, label, testId, children }: SummaryCardProps) {
  const look = `block w-full rounded-2xl border p-4 text-left sm:p-5 ${panelToneClass(tone)}`;
  if (onOpen === undefined) {
    return (
      <div data-testid={testId} data-tone={tone} className={look}>
        {children}
      </div>
    );
  }
  const hover = "light:hover:brightness-[0.98] light:hover:shadow-md dark:hover:brightness-125";
  return (
    <button
      type="button"
      data-testid={testId}
      data-tone={tone}
      aria-label={label}
      onClick={onOpen}
      className={`${look} ${hover} cursor-pointer transition ${k_focus_ring}`}
    >
      {children}
    </button>
  );
}

function VulnerabilitiesCard({ bySeverity, onOpen }: { bySeverity: Record<string, unknown>; onOpen: () => void }) {
  const { t } = useSettings();
  const counts = severityCounts(bySeverity);
  const tone = vulnerabilityTone(counts);
  const title = t("security.vulnTitle");
  return (
    <SummaryCard tone={tone} onOpen={onOpen} label={`${title}. ${t("security.cardOpenHint")}`} testId="summary-card-vuln">
      <CardHeader icon={Shield} iconClass={toneTextClass(tone)} title={title} figure={vulnerabilityTotal(counts)} />
      <div className="mt-4 grid grid-cols-4 gap-2">
        <CountTile label={t("security.sevCrit")} longLabel={t("security.sevCritLong")} count={counts.critical} variant="red" />
        <CountTile label={t("security.sevHigh")} longLabel={t("security.sevHighLong")} count={counts.high} variant="red" />
        <CountTile label={t("security.sevMed")} longLabel={t("security.sevMedLong")} count={counts.medium} variant="amber" />
        <CountTile label={t("security.sevLow")} longLabel={t("security.sevLowLong")} count={counts.low} variant="slate" />
      </div>
    </SummaryCard>
  );
}

function ComplianceCard({ totals: given, onOpen }: { totals: Record<string, unknown>; onOpen: () => void }) {
  const { t } = useSettings();
  const totals = complianceTotals(given);
  const tone = complianceTone(totals);
  const title = t("security.complianceScaTitle");
  return (
    <SummaryCard tone={tone} onOpen={onOpen} label={`${title}. ${t("security.cardOpenHint")}`} testId="summary-card-sca">
      <CardHeader icon={ShieldCheck} iconClass={toneTextClass(tone)} title={title} figure={totals.total} />
      <div className="mt-4 grid grid-cols-3 gap-2">
        <CountTile label={t("security.pass")} longLabel={t("security.pass")} count={totals.pass} variant="emerald" />
        <CountTile label={t("security.fail")} longLabel={t("security.fail")} count={totals.fail} variant="amber" />
        <CountTile label={t("security.invalid")} longLabel={t("security.invalid")} count={totals.invalid} variant="slate" />
      </div>
    </SummaryCard>
  );
}

function Nis2Card({ onOpen }: { onOpen: () => void }) {
  const { nis2Summary } = useAgent();
  const { t, mutedTextClass } = useSettings();
  const title = t("nis2.cardTitle");
  const label = `${title}. ${t("security.cardOpenHint")}`;
  const grey = toneTextClass("neutral");
  if (nis2Summary.status === "ok") {
    return (
      <SummaryCard tone="sky" onOpen={onOpen} label={label} testId="summary-card-nis2">
        <CardHeader icon={Scale} iconClass={toneTextClass("sky")} title={title} figure={percentText(nis2Summary.overallScore)} />
        <p className={`mt-3 text-sm ${mutedTextClass}`}>{t("nis2.measures", { count: nis2Summary.measureCount })}</p>
      </SummaryCard>
    );
  }
  if (nis2Summary.status === "unavailable") {
    const message = nis2Summary.message.trim() !== "" ? nis2Summary.message : t("nis2.portalHint");
    return (
      <SummaryCard tone="neutral" onOpen={onOpen} label={label} testId="summary-card-nis2">
        <CardHeader icon={Scale} iconClass={grey} title={title} />
        <p className={`mt-3 text-sm leading-relaxed break-words ${mutedTextClass}`}>{message}</p>
      </SummaryCard>
    );
  }
  return (
    <SummaryCard tone="neutral" testId="summary-card-nis2">
      <CardHeader icon={Scale} iconClass={grey} title={title} />
      <p className={`mt-3 text-sm ${mutedTextClass}`}>{t("nis2.loading")}</p>
    </SummaryCard>
  );
}

function SummaryNotice({ alert, text }: { alert: boolean; text: string }) {
  const { t, mutedTextClass } = useSettings();
  return (
    <SummaryCard tone="neutral" testId="summary-card-security">
      <CardHeader
        icon={alert ? ShieldAlert : Shield}
        iconClass={alert ? toneTextClass("amber") : toneTextClass("neutral")}
        title={t("security.summaryTitle")}
      />
      <p className={`mt-3 text-sm leading-relaxed break-words ${mutedTextClass}`}>{text}</p>
    </SummaryCard>
  );
}

export function SecuritySummaryWidgets({ openDetail }: SecuritySummaryWidgetsProps) {
  const { securitySummary } = useAgent();
  const { t } = useSettings();
  return (
    <div role="group" aria-label={t("security.summaryAria")} className="flex flex-col gap-3 sm:gap-4">
      {securitySummary.status === "ok" ? (
        <div className="grid gap-3 sm:gap-4 lg:grid-cols-2">
          <VulnerabilitiesCard bySeverity={securitySummary.vulnerabilities.bySeverity} onOpen={() => openDetail("vuln")} />
          <ComplianceCard totals={securitySummary.compliance.totals} onOpen={() => openDetail("sca")} />
        </div>
      ) : securitySummary.status === "error" ? (
        <SummaryNotice alert text={securitySummary.message} />
      ) : (
        <SummaryNotice alert={false} text={t("security.summaryLoading")} />
      )}
      <Nis2Card onOpen={() => openDetail("nis2")} />
    </div>
  );
}
