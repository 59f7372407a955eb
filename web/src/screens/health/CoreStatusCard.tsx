import { ShieldCheck } from "lucide-react";
import { useSettings } from "../../settings/SettingsProvider";
import { SurfaceCard } from "../../ui";
import type { CoreStatus } from "./healthStatus";

const k_headings: Record<CoreStatus, string> = {
  isolated: "health.core.isolated",
  active: "health.core.active",
  noTelemetry: "health.core.noTelemetry",
  degraded: "health.core.degraded",
};

export function CoreStatusCard({ status }: { status: CoreStatus }) {
  const { t } = useSettings();
  const active = status === "active";
  const circle = active
    ? "light:bg-emerald-50 light:text-emerald-600 light:ring-emerald-300 dark:bg-emerald-500/15 dark:text-emerald-400 dark:ring-emerald-500/40"
    : "light:bg-amber-50 light:text-amber-600 light:ring-amber-300 dark:bg-amber-500/15 dark:text-amber-400 dark:ring-amber-500/40";
  return (
    <SurfaceCard padding="md" className="flex flex-col items-center gap-4 text-center">
      <div data-testid="core-status" data-status={status} className="relative flex h-24 w-24 items-center justify-center">
        {active && (
          <span
            data-testid="core-glow"
            aria-hidden
            className="absolute inset-0 rounded-full bg-emerald-500/25 blur-xl motion-safe:animate-mark-pulse"
          />
        )}
        <span className={`relative flex h-24 w-24 items-center justify-center rounded-full ring-2 ${circle}`}>
          <ShieldCheck aria-hidden className="h-12 w-12" strokeWidth={1.6} />
        </span>
      </div>
      <h2 className="text-lg font-semibold tracking-tight">{t(k_headings[status])}</h2>
    </SurfaceCard>
  );
}
