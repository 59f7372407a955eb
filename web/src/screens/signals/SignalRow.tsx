// One signal in the list: its band's bar, the rule, the badge, when, the rule
// id and the context, and at the right end the create-risk button or the
// routine note. Every portal text is shown as text.
import { ExternalLink, ListPlus } from "lucide-react";
import { memo } from "react";
import type { Translate } from "../../i18n/translate";
import type { SignalEvent } from "../../portal/liveSignals";
import { isRiskWorthy, severityBand, type SeverityBand } from "./signalRules";

interface BandLook {
  bar: string;
  badge: string;
}

const darkLooks: Record<SeverityBand, BandLook> = {
  critical: { bar: "bg-rose-500", badge: "bg-rose-500/15 text-rose-300 ring-rose-400/40" },
  high: { bar: "bg-red-500", badge: "bg-red-500/15 text-red-300 ring-red-400/40" },
  medium: { bar: "bg-amber-400", badge: "bg-amber-400/15 text-amber-200 ring-amber-300/40" },
  low: { bar: "bg-slate-400", badge: "bg-slate-400/15 text-slate-200 ring-slate-300/35" },
  info: { bar: "bg-zinc-500", badge: "bg-zinc-500/15 text-zinc-300 ring-zinc-400/35" },
};

const lightLooks: Record<SeverityBand, BandLook> = {
  critical: { bar: "bg-rose-600", badge: "bg-rose-50 text-rose-800 ring-rose-300" },
  high: { bar: "bg-red-600", badge: "bg-red-50 text-red-800 ring-red-300" },
  medium: { bar: "bg-amber-500", badge: "bg-amber-50 text-amber-900 ring-amber-300" },
  low: { bar: "bg-slate-500", badge: "bg-slate-100 text-slate-800 ring-slate-300" },
  info: { bar: "bg-zinc-400", badge: "bg-zinc-100 text-zinc-700 ring-zinc-300" },
};

export interface SignalRowProps {
  event: SignalEvent;
  index: number;
  count: number;
  dark: boolean;
  t: Translate;
  formatTime: (timestamp: string) => string;
  onCreateRisk: (event: SignalEvent) => void;
  rowRef?: (element: HTMLElement | null) => void;
}

export const SignalRow = memo(function SignalRow({
  event,
  index,
  count,
  dark,
  t,
  formatTime,
  onCreateRisk,
  rowRef,
}: SignalRowProps) {
  const band = severityBand(event.level);
  const look = (dark ? darkLooks : lightLooks)[band.band];
  const context = [event.ruleGroups, event.mitreLine].filter((p) => p !== undefined && p !== "").join(" · ");
  const muted = dark ? "text-zinc-400" : "text-zinc-600";
  const surface = dark ? "border-zinc-800/70 bg-zinc-900/60" : "border-zinc-200 bg-white";
  return (
    <li ref={rowRef} data-index={index} data-signal-row="" aria-setsize={count} aria-posinset={index + 1} className="pb-2">
      <div className={`flex items-stretch gap-3 rounded-xl border px-3 py-2.5 ${surface}`}>
        <span aria-hidden className={`w-1 shrink-0 rounded-full ${look.bar}`} />
        <div className="min-w-0 flex-1">
          <div className="flex flex-wrap items-center gap-x-2 gap-y-1">
            <p className="min-w-0 break-words text-sm font-medium">{event.rule}</p>
            <span className={`shrink-0 rounded-md px-1.5 py-0.5 text-[11px] font-semibold ring-1 ring-inset ${look.badge}`}>
              {t(band.shortKey)} · {event.level}
            </span>
          </div>
          <p className={`mt-1 flex flex-wrap gap-x-3 gap-y-0.5 text-xs ${muted}`}>
            <span>
              {t("logs.colWhen")}: {formatTime(event.timestamp)}
            </span>
            {event.ruleId !== undefined && (
              <span>
                {t("logs.ruleIdPrefix")} <code className="font-mono">{event.ruleId}</code>
              </span>
            )}
          </p>
          {context !== "" && <p className={`mt-1 line-clamp-3 break-words text-xs ${muted}`}>{context}</p>}
        </div>
        <div className="flex shrink-0 items-center">
          {isRiskWorthy(event) ? (
            <button
              type="button"
              onClick={() => onCreateRisk(event)}
              className={`inline-flex items-center gap-1.5 rounded-lg border px-2.5 py-1.5 text-xs font-medium transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-orvexia-accent ${
                dark
                  ? "border-orvexia-accent/50 text-orvexia-accent-pale hover:bg-orvexia-accent/15"
                  : "border-orvexia-accent/50 text-orvexia-accent-deep hover:bg-orvexia-accent/10"
              }`}
            >
              <ListPlus aria-hidden className="h-3.5 w-3.5" />
              {t("logs.createRisk")}
              <ExternalLink aria-hidden className="h-3 w-3" />
            </button>
          ) : (
            <span title={t("logs.routineNoRiskCtaTitle")} className={`text-xs ${muted}`}>
              {t("logs.routineNoRiskCta")}
            </span>
          )}
        </div>
      </div>
    </li>
  );
});
