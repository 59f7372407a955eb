// The portal's data behind each dashboard card, set out in full: the
// vulnerability breakdown and rows, the compliance checks and policies, and the
// organisation's NIS2 measures. Portal texts are shown as plain text.
import { CircleCheck, CircleX, Info, ShieldAlert, ShieldCheck, TriangleAlert, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { useAgent } from "../../agent/AgentProvider";
import type { ComplianceItem, Nis2Measure, VulnerabilityItem } from "../../portal/summaryPolls";
import { useSettings } from "../../settings/SettingsProvider";
import { complianceTotals } from "../../portal/summaryFigures";
import {
  barPercent,
  complianceScore,
  isPassingStatus,
  measureScoreText,
  normalizeSeverity,
  scoreBand,
  severityBreakdown,
  type KnownSeverity,
} from "./severity";
import { bandLook, severityLook } from "./severityLook";

const severityIcons: Record<KnownSeverity, LucideIcon> = {
  critical: ShieldAlert,
  high: TriangleAlert,
  medium: TriangleAlert,
  low: Info,
};

const severityLabels: Record<KnownSeverity, string> = {
  critical: "summary.detail.sevCritical",
  high: "summary.detail.sevHigh",
  medium: "summary.detail.sevMedium",
  low: "summary.detail.sevLow",
};

function Track({ percent, barClass }: { percent: number; barClass: string }) {
  return (
    <div className={`h-1.5 w-full overflow-hidden rounded-full light:bg-zinc-200 dark:bg-zinc-800`}>
      <div data-testid="bar" className={`h-full rounded-full ${barClass}`} style={{ width: `${percent}%` }} />
    </div>
  );
}

function SectionLabel({ children, aside }: { children: ReactNode; aside?: ReactNode }) {
  const { mutedTextClass } = useSettings();
  return (
    <div className="flex flex-wrap items-center justify-between gap-2">
      <h3 className={`text-xs font-semibold uppercase tracking-wider ${mutedTextClass}`}>{children}</h3>
      {aside}
    </div>
  );
}

export function NoDataBox({ children }: { children: ReactNode }) {
  const { mutedTextClass } = useSettings();
  return (
    <div
      className={`flex items-start gap-2.5 rounded-xl border px-4 py-3 text-sm ${
        "light:border-zinc-200 light:bg-zinc-50 dark:border-zinc-800 dark:bg-zinc-950/40"
      } ${mutedTextClass}`}
    >
      <Info aria-hidden className="mt-0.5 h-4 w-4 shrink-0" />
      <p className="min-w-0 break-words">{children}</p>
    </div>
  );
}

function Pill({ className, children }: { className: string; children: ReactNode }) {
  return (
    <span className={`rounded-full border px-2.5 py-0.5 text-xs font-semibold tabular-nums ${className}`}>{children}</span>
  );
}

function tableLook(dark: boolean) {
  return {
    frame: dark ? "border-zinc-800" : "border-zinc-200",
    head: dark ? "bg-zinc-950/60 text-zinc-400" : "bg-zinc-50 text-zinc-600",
  };
}

// A table that scrolls sideways on a narrow window instead of squeezing.
function DataTable({ columns, children }: { columns: string[]; children: ReactNode }) {
  const { resolvedDark } = useSettings();
  const look = tableLook(resolvedDark);
  return (
    <div className={`overflow-x-auto rounded-xl border ${look.frame}`}>
      <table className="w-full min-w-[28rem] border-collapse text-left text-sm">
        <thead className={look.head}>
          <tr>
            {columns.map((column) => (
              <th key={column} scope="col" className="px-3 py-2 text-xs font-semibold uppercase tracking-wide">
                {column}
              </th>
            ))}
          </tr>
        </thead>
        <tbody className={`[&>tr]:border-t ${resolvedDark ? "[&>tr]:border-zinc-800/80" : "[&>tr]:border-zinc-200"}`}>
          {children}
        </tbody>
      </table>
    </div>
  );
}

function severityTextClass(severity: string, dark: boolean): string {
  const s = normalizeSeverity(severity);
  if (s === "critical") return `${severityLook("critical", dark).text} font-bold`;
  if (s === "high") return `${severityLook("high", dark).text} font-medium`;
  if (s === "medium") return severityLook("medium", dark).text;
  return dark ? "text-zinc-400" : "text-zinc-600";
}

function VulnerabilityRows({ items }: { items: VulnerabilityItem[] }) {
  const { t, resolvedDark } = useSettings();
  return (
    <div className="flex flex-col gap-2">
      <SectionLabel>{t("summary.detail.vulnDetailRows", { n: items.length })}</SectionLabel>
      <DataTable columns={[t("summary.detail.colTitle"), t("summary.detail.colSeverity"), t("summary.detail.colCve")]}>
        {items.map((item, i) => (
          <tr key={`${item.id}-${i}`}>
            <td className="px-3 py-2 break-words">{item.title}</td>
            <td className={`px-3 py-2 whitespace-nowrap ${severityTextClass(item.severity, resolvedDark)}`}>{item.severity}</td>
            <td className="px-3 py-2 font-mono text-xs tabular-nums whitespace-nowrap">{item.cve ?? "—"}</td>
          </tr>
        ))}
      </DataTable>
    </div>
  );
}

export function VulnerabilityDetail() {
  const { securitySummary } = useAgent();
  const { t, resolvedDark, mutedTextClass } = useSettings();
  if (securitySummary.status !== "ok") return null;
  const { bySeverity, hint, items = [] } = securitySummary.vulnerabilities;
  const breakdown = severityBreakdown(bySeverity);
  const dimmed = "light:border-zinc-200 light:bg-zinc-50/60 dark:border-zinc-800 dark:bg-zinc-950/30";
  const lit = "light:border-zinc-200 light:bg-white dark:border-zinc-700/80 dark:bg-zinc-950/60";
  const pill = "light:border-zinc-300 light:bg-white light:text-zinc-800 dark:border-zinc-700 dark:bg-zinc-800/60 dark:text-zinc-200";
  const other = severityLook("other", resolvedDark);
  return (
    <div className="flex flex-col gap-5">
      {breakdown.total > 0 ? (
        <div className="flex flex-col gap-3">
          <SectionLabel aside={<Pill className={pill}>{t("summary.detail.vulnTotal", { n: breakdown.total })}</Pill>}>
            {t("summary.detail.vulnBreakdown")}
          </SectionLabel>
          <div className="grid grid-cols-2 gap-2.5 md:grid-cols-4">
            {breakdown.tiles.map((tile) => {
              const Icon = severityIcons[tile.severity];
              const look = severityLook(tile.severity, resolvedDark);
              const on = tile.count > 0;
              return (
                <div
                  key={tile.severity}
                  data-testid={`tile-${tile.severity}`}
                  className={`flex flex-col gap-2 rounded-xl border p-3 ${on ? lit : `${dimmed} opacity-75`}`}
                >
                  <div className="flex items-center gap-1.5">
                    <Icon aria-hidden className={`h-4 w-4 shrink-0 ${look.text}`} />
                    <span className="truncate text-xs font-medium">{t(severityLabels[tile.severity])}</span>
                  </div>
                  <span className={`text-2xl font-semibold tabular-nums ${on ? look.text : mutedTextClass}`}>{tile.count}</span>
                  <Track percent={tile.bar} barClass={look.bar} />
                </div>
              );
            })}
          </div>
          {breakdown.others.map((row) => (
            <div
              key={row.label}
              data-testid="severity-other"
              className={`flex items-center justify-between rounded-lg border px-3 py-1.5 text-sm ${dimmed} ${other.text}`}
            >
              <span className="truncate">{row.label}</span>
              <span className="font-semibold tabular-nums">{row.count}</span>
            </div>
          ))}
          {hint !== undefined && (
            <div
              className={`flex items-start gap-2 rounded-xl border px-3 py-2 text-sm ${
                "light:border-amber-200 light:bg-amber-50 light:text-amber-900 dark:border-amber-500/30 dark:bg-amber-500/10 dark:text-amber-200"
              }`}
            >
              <Info aria-hidden className="mt-0.5 h-4 w-4 shrink-0" />
              <p>{t("summary.detail.vulnHint")}</p>
            </div>
          )}
        </div>
      ) : (
        <NoDataBox>{hint ?? t("summary.detail.vulnNoData")}</NoDataBox>
      )}
      {items.length > 0 && <VulnerabilityRows items={items} />}
    </div>
  );
}

interface ScaTileSpec {
  key: string;
  icon: LucideIcon;
  value: number;
  look: { text: string; bar: string };
}

function CompliancePolicies({ items }: { items: ComplianceItem[] }) {
  const { t } = useSettings();
  const passed = "light:text-emerald-700 dark:text-emerald-400";
  return (
    <div className="flex flex-col gap-2">
      <SectionLabel>{t("summary.detail.scaPolicies")}</SectionLabel>
      <DataTable columns={[t("summary.detail.colTitle"), t("summary.detail.colStatus")]}>
        {items.map((item, i) => (
          <tr key={`${item.id}-${i}`}>
            <td className="px-3 py-2 break-words">{item.title}</td>
            <td className={`px-3 py-2 ${isPassingStatus(item.status) ? passed : ""}`}>{item.status}</td>
          </tr>
        ))}
      </DataTable>
    </div>
  );
}

export function ComplianceDetail() {
  const { securitySummary } = useAgent();
  const { t, resolvedDark, mutedTextClass } = useSettings();
  if (securitySummary.status !== "ok") return null;
  const totals = complianceTotals(securitySummary.compliance.totals);
  const items = securitySummary.compliance.items ?? [];
  const score = complianceScore(totals.pass, totals.total);
  const band = bandLook(scoreBand(score), resolvedDark);
  const neutral = { text: "light:text-zinc-800 dark:text-zinc-200", bar: "light:bg-zinc-400 dark:bg-zinc-500" };
  const tiles: ScaTileSpec[] = [
    { key: "summary.detail.colPass", icon: CircleCheck, value: totals.pass, look: bandLook("emerald", resolvedDark) },
    { key: "summary.detail.colFail", icon: CircleX, value: totals.fail, look: bandLook("red", resolvedDark) },
    { key: "summary.detail.colInvalid", icon: TriangleAlert, value: totals.invalid, look: bandLook("amber", resolvedDark) },
    { key: "summary.detail.colTotal", icon: ShieldCheck, value: totals.total, look: neutral },
  ];
  const tile = "light:border-zinc-200 light:bg-white dark:border-zinc-700/80 dark:bg-zinc-950/60";
  return (
    <div className="flex flex-col gap-5">
      <div className="flex flex-col gap-3">
        <SectionLabel
          aside={
            totals.total > 0 ? (
              <Pill className={band.pill}>{t("summary.detail.scaScore", { n: score })}</Pill>
            ) : undefined
          }
        >
          {t("summary.detail.scaBreakdown")}
        </SectionLabel>
        {totals.total > 0 ? (
          <>
            <div className="grid grid-cols-2 gap-2.5 md:grid-cols-4">
              {tiles.map(({ key, icon: Icon, value, look }) => (
                <div key={key} data-testid={`sca-${key.split(".").at(-1)}`} className={`flex flex-col gap-2 rounded-xl border p-3 ${tile}`}>
                  <div className="flex items-center gap-1.5">
                    <Icon aria-hidden className={`h-4 w-4 shrink-0 ${look.text}`} />
                    <span className="truncate text-xs font-medium">{t(key)}</span>
                  </div>
                  <span className={`text-2xl font-semibold tabular-nums ${look.text}`}>{value}</span>
                  <Track percent={barPercent(value, totals.total)} barClass={look.bar} />
                </div>
              ))}
            </div>
            <div className="flex flex-col gap-1.5">
              <div className="flex items-center justify-between text-sm">
                <span className={mutedTextClass}>
                  {t("summary.detail.colPass")}: {totals.pass}
                </span>
                <span data-testid="sca-score" className={`font-semibold tabular-nums ${band.text}`}>
                  {score}%
                </span>
              </div>
              <Track percent={barPercent(score, 100)} barClass={band.bar} />
            </div>
          </>
        ) : (
          <NoDataBox>{t("summary.detail.scaNoData")}</NoDataBox>
        )}
      </div>
      {items.length > 0 && <CompliancePolicies items={items} />}
    </div>
  );
}

function Nis2Measures({ measures }: { measures: Nis2Measure[] }) {
  const { t } = useSettings();
  return (
    <DataTable columns={[t("summary.detail.colTitle"), t("summary.detail.colScore"), t("summary.detail.colStatus")]}>
      {measures.map((measure, i) => (
        <tr key={`${measure.id}-${i}`}>
          <td className="px-3 py-2 break-words">{measure.title}</td>
          <td className="px-3 py-2 tabular-nums whitespace-nowrap">{measureScoreText(measure.score)}</td>
          <td className="px-3 py-2">{measure.status}</td>
        </tr>
      ))}
    </DataTable>
  );
}

export function Nis2Detail() {
  const { nis2Summary } = useAgent();
  const { t } = useSettings();
  if (nis2Summary.status === "ok") {
    const measures = nis2Summary.measures ?? [];
    return measures.length > 0 ? <Nis2Measures measures={measures} /> : <NoDataBox>{t("summary.detail.emptyNis2Measures")}</NoDataBox>;
  }
  const message = nis2Summary.status === "unavailable" && nis2Summary.message.trim() !== "" ? nis2Summary.message : t("nis2.portalHint");
  return <NoDataBox>{message}</NoDataBox>;
}
