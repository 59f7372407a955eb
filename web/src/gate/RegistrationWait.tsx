// Shown at start only, while an enrolled device's registration is confirmed
// with the portal (at most 2 s).
import { Loader2, Shield } from "lucide-react";
import { useSettings } from "../settings/SettingsProvider";

export function RegistrationWait() {
  const { t, shellClass, mutedTextClass } = useSettings();
  return (
    <div
      data-testid="registration-wait"
      role="status"
      aria-live="polite"
      className={`${shellClass} flex h-full flex-col items-center justify-center gap-6 px-6 text-center`}
    >
      <span className="relative grid h-24 w-24 place-items-center">
        <span
          aria-hidden
          data-testid="registration-glow"
          className={`orvexia-shield-glow absolute inset-0 rounded-[1.75rem] light:bg-orvexia-accent/10 dark:bg-orvexia-accent/15`}
        />
        <Shield aria-hidden className="relative h-14 w-14 text-orvexia-accent" strokeWidth={1.5} />
        <span
          className={`absolute bottom-1 right-1 grid h-7 w-7 place-items-center rounded-full shadow-md ${
            "light:bg-white light:ring-1 light:ring-zinc-200 dark:bg-zinc-900 dark:ring-1 dark:ring-zinc-700"
          }`}
        >
          <Loader2 aria-hidden className="h-4 w-4 animate-spin text-orvexia-accent" />
        </span>
      </span>
      <div>
        <p className="text-lg font-semibold tracking-tight">{t("app.verifyingReg")}</p>
        <p className={`mt-1 text-sm ${mutedTextClass}`}>{t("app.connectingPortal")}</p>
      </div>
    </div>
  );
}
