// While the network is isolated: what that means, and the one way back. The
// banner stays until the native side confirms the restore, showing that it is
// under way, and says so when it fails.
import { Loader2, WifiOff } from "lucide-react";
import { useAgent } from "../agent/AgentProvider";
import { useSettings } from "../settings/SettingsProvider";

export function IsolationBanner() {
  const { networkIsolated, networkRestoring, networkRestoreError, restoreNetwork } = useAgent();
  const { t } = useSettings();
  if (!networkIsolated) return null;
  const box = "light:border-amber-300 light:bg-amber-50 light:text-amber-950 dark:border-amber-500/40 dark:bg-amber-500/[0.09] dark:text-amber-100";
  const muted = "light:text-amber-900/80 dark:text-amber-100/75";
  const failed = "light:text-red-700 dark:text-red-300";
  return (
    <section
      data-testid="isolation-banner"
      role="status"
      aria-live="polite"
      className={`rounded-2xl border p-4 shadow-lg shadow-black/10 sm:p-5 ${box}`}
    >
      <div className="flex items-start gap-3">
        <span
          aria-hidden
          className={`grid h-10 w-10 shrink-0 place-items-center rounded-xl light:bg-amber-100 dark:bg-amber-500/15`}
        >
          <WifiOff className="h-5 w-5" />
        </span>
        <div className="min-w-0">
          <p className="font-semibold">{t("isolation.title")}</p>
          <p className={`mt-0.5 text-sm ${muted}`}>{t("isolation.desc")}</p>
        </div>
      </div>
      {networkRestoreError !== null && !networkRestoring && (
        <p data-testid="isolation-restore-failed" className={`mt-3 text-sm break-words ${failed}`}>
          {t("isolation.restoreFailed", { detail: networkRestoreError })}
        </p>
      )}
      <button
        type="button"
        onClick={() => void restoreNetwork()}
        disabled={networkRestoring}
        aria-busy={networkRestoring}
        className="mt-4 inline-flex w-full items-center justify-center gap-2 rounded-xl bg-orvexia-primary px-4 py-2.5 text-sm font-semibold text-white shadow-md shadow-orvexia-accent/20 transition-colors hover:bg-orvexia-accent-deep disabled:cursor-wait disabled:opacity-80"
      >
        {networkRestoring && <Loader2 aria-hidden className="h-4 w-4 animate-spin" />}
        {t(networkRestoring ? "isolation.restoring" : "isolation.restore")}
      </button>
    </section>
  );
}
