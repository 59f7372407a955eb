import { ChevronDown, ChevronUp, CircleCheck, ShieldCheck } from "lucide-react";
import { useId, useState } from "react";
import { useSettings } from "../../settings/SettingsProvider";
import { SurfaceCard } from "../../ui";
import { checkDescriptionKey, checkLabelKey, k_check_icons } from "./checkVisuals";
import type { PostureCheck, PostureCheckId } from "./postureChecks";

export function FailedChecksList({ failed, onFixNow }: { failed: readonly PostureCheck[]; onFixNow: (id: PostureCheckId) => void }) {
  const { t, mutedTextClass } = useSettings();
  const headingId = useId();
  if (failed.length === 0) return null;
  const card = "light:border-red-200 light:border-l-red-500 light:bg-red-50/60 dark:border-red-500/30 dark:border-l-red-500 dark:bg-red-500/[0.06]";
  const tile = "light:bg-red-100 light:text-red-600 dark:bg-red-500/15 dark:text-red-400";
  return (
    <section aria-labelledby={headingId} className="flex flex-col gap-3">
      <h2
        id={headingId}
        className={`text-xs font-bold uppercase tracking-wider light:text-red-700 dark:text-red-400`}
      >
        {t("remediation.banner", { n: failed.length })}
      </h2>
      <ul className="flex flex-col gap-3">
        {failed.map(({ id, status }) => {
          const Icon = k_check_icons[id];
          return (
            <li
              key={id}
              data-check={id}
              data-status={status}
              className={`flex flex-col gap-3 rounded-2xl border border-l-4 p-4 sm:flex-row sm:items-center sm:justify-between ${card}`}
            >
              <div className="flex min-w-0 items-center gap-3">
                <span className={`flex h-10 w-10 shrink-0 items-center justify-center rounded-xl ${tile}`}>
                  <Icon aria-hidden className="h-5 w-5" />
                </span>
                <div className="min-w-0">
                  <p className="font-semibold">{t(checkLabelKey(id))}</p>
                  <p className={`text-sm ${mutedTextClass}`}>{t(checkDescriptionKey(id))}</p>
                </div>
              </div>
              <button
                type="button"
                onClick={() => onFixNow(id)}
                className="shrink-0 self-start rounded-xl bg-orvexia-primary px-4 py-2 text-sm font-semibold text-white transition-colors hover:bg-orvexia-accent-deep focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent/70 focus-visible:ring-offset-2 sm:self-center"
              >
                {t("health.action.fixNow")}
              </button>
            </li>
          );
        })}
      </ul>
    </section>
  );
}

export interface PassedChecksListProps {
  passed: readonly PostureCheck[];
  // Open at first when uncontrolled.
  defaultOpen?: boolean;
  // A controlled list: its open state and what the header does with it.
  open?: boolean;
  onToggle?: (open: boolean) => void;
}

export function PassedChecksList({ passed, defaultOpen = false, open, onToggle }: PassedChecksListProps) {
  const { t, cardInnerClass, borderSubtleClass } = useSettings();
  const [ownOpen, setOwnOpen] = useState(defaultOpen);
  const gridId = useId();
  if (passed.length === 0) return null;
  const shown = open ?? ownOpen;
  const toggle = () => {
    if (onToggle) onToggle(!shown);
    else setOwnOpen(!shown);
  };
  const Chevron = shown ? ChevronUp : ChevronDown;
  return (
    <SurfaceCard padding="sm">
      <button
        type="button"
        onClick={toggle}
        aria-expanded={shown}
        aria-controls={gridId}
        className="flex w-full items-center justify-between gap-3 rounded-lg px-1 py-1 text-left text-sm font-semibold focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent/70"
      >
        <span className="flex items-center gap-2">
          <CircleCheck aria-hidden className="h-4 w-4 text-emerald-500" />
          {t("health.layers.title", { n: passed.length })}
        </span>
        <Chevron aria-hidden className="h-4 w-4" />
      </button>
      {shown && (
        <ul id={gridId} className="mt-3 grid grid-cols-2 gap-3 md:grid-cols-4">
          {passed.map(({ id }) => {
            const Icon = k_check_icons[id];
            return (
              <li key={id} data-check={id} className={`${cardInnerClass} flex flex-col items-center gap-2 border p-4 text-center ${borderSubtleClass}`}>
                <span className="relative">
                  <Icon aria-hidden className={`h-7 w-7 light:text-emerald-600 dark:text-emerald-400`} />
                  <CircleCheck
                    aria-hidden
                    className={`absolute -bottom-1 -right-1.5 h-3.5 w-3.5 rounded-full text-emerald-500 ${
                      "light:bg-white dark:bg-zinc-950"
                    }`}
                  />
                </span>
                <span className="text-sm font-medium">{t(checkLabelKey(id))}</span>
              </li>
            );
          })}
        </ul>
      )}
    </SurfaceCard>
  );
}

export function FullySecureHero({ onViewDetails }: { onViewDetails: () => void }) {
  const { t, mutedTextClass } = useSettings();
  const button = "light:border-emerald-300 light:text-emerald-800 light:hover:bg-emerald-50 dark:border-emerald-500/40 dark:text-emerald-300 dark:hover:bg-emerald-500/10";
  return (
    <SurfaceCard padding="md" className="flex flex-col items-center gap-3 py-10 text-center">
      <div data-testid="fully-secure" className="relative flex h-28 w-28 items-center justify-center">
        <span aria-hidden className="absolute inset-0 rounded-full bg-emerald-500/25 blur-2xl" />
        <ShieldCheck aria-hidden className="relative h-20 w-20 text-emerald-500" strokeWidth={1.5} />
      </div>
      <h2 className="text-xl font-semibold tracking-tight">{t("health.fullSecure.title")}</h2>
      <p className={`max-w-md text-sm ${mutedTextClass}`}>{t("health.fullSecure.sub")}</p>
      <button
        type="button"
        onClick={onViewDetails}
        className={`mt-2 rounded-xl border px-4 py-2 text-sm font-semibold transition-colors focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent/70 ${button}`}
      >
        {t("health.fullSecure.viewDetails")}
      </button>
    </SurfaceCard>
  );
}
