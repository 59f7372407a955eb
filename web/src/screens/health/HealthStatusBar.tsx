import { useSettings } from "../../settings/SettingsProvider";
import type { OverallHealth } from "./healthStatus";

const k_texts: Record<OverallHealth, string> = {
  secure: "health.status.secure",
  at_risk: "health.status.atRisk",
  checking: "health.status.checking",
  unavailable: "health.status.unavailable",
};

export function HealthStatusBar({ state }: { state: OverallHealth }) {
  const { t, resolvedDark } = useSettings();
  const looks: Record<OverallHealth, string> = resolvedDark
    ? {
        secure: "border-emerald-500/40 bg-emerald-500/15 text-emerald-200",
        at_risk: "border-red-500/45 bg-red-500/15 text-red-200",
        checking: "border-slate-600/60 bg-slate-800/60 text-slate-200",
        unavailable: "border-amber-500/45 bg-amber-500/15 text-amber-100",
      }
    : {
        secure: "border-emerald-300 bg-emerald-50 text-emerald-900",
        at_risk: "border-red-300 bg-red-50 text-red-900",
        checking: "border-slate-300 bg-slate-100 text-slate-800",
        unavailable: "border-amber-300 bg-amber-50 text-amber-900",
      };
  return (
    <div
      role="status"
      aria-live="polite"
      aria-label={t("health.statusBarAria")}
      data-state={state}
      className={`rounded-2xl border px-4 py-3 text-center text-sm font-semibold sm:text-base ${looks[state]}`}
    >
      {t(k_texts[state])}
    </div>
  );
}
