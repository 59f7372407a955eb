// The terms of use, to be accepted once before anything else of the window.
import { FileCheck2 } from "lucide-react";
import { useId, useState } from "react";
import { invoke } from "../native";
import { useSettings } from "../settings/SettingsProvider";
import { writeStored } from "../storage/localStore";
import { k_terms_accepted_key } from "./termsAccepted";

const ignore = () => {};

export function TermsDialog({ onAccept }: { onAccept: () => void }) {
  const { t, mutedTextClass } = useSettings();
  const [ticked, setTicked] = useState(false);
  const titleId = useId();
  const introId = useId();

  const accept = () => {
    if (!ticked) return;
    writeStored(k_terms_accepted_key, "1");
    // The device starts with autostart off after the terms; the user turns it
    // on in Settings.
    invoke("set_autostart_enabled", { enabled: false, startInTrayOnLogin: false }).catch(ignore);
    onAccept();
  };

  const veil = "light:bg-slate-900/40 dark:bg-black/80";
  const card = "light:border-zinc-200 light:bg-white light:text-zinc-950 light:shadow-2xl light:shadow-zinc-900/20 light:ring-1 light:ring-black/[0.03] dark:border-zinc-800/80 dark:bg-zinc-900 dark:text-zinc-100 dark:shadow-2xl dark:shadow-black/60 dark:ring-1 dark:ring-white/[0.04]";
  const box = "light:border-zinc-200 light:bg-zinc-50 dark:border-zinc-800 dark:bg-zinc-950/60";
  const enabled = "bg-orvexia-primary text-white shadow-lg shadow-orvexia-accent/25 hover:bg-orvexia-accent-deep";
  const disabled = "light:cursor-not-allowed light:bg-zinc-200 light:text-zinc-500 dark:cursor-not-allowed dark:bg-zinc-800 dark:text-zinc-500";

  return (
    <div className={`fixed inset-0 z-[1000] flex items-center justify-center p-4 backdrop-blur-sm ${veil}`}>
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={introId}
        className={`orvexia-view-enter orvexia-app-scroll flex max-h-[min(90vh,40rem)] w-full max-w-[32rem] flex-col overflow-y-auto rounded-2xl border p-6 sm:p-7 ${card}`}
      >
        <div className="flex items-center gap-3">
          <span className="flex h-11 w-11 shrink-0 items-center justify-center rounded-xl bg-orvexia-accent/15 text-orvexia-accent ring-1 ring-inset ring-orvexia-accent/30">
            <FileCheck2 aria-hidden className="h-5 w-5" strokeWidth={1.9} />
          </span>
          <h2 id={titleId} className="text-xl font-semibold tracking-tight">
            {t("eula.title")}
          </h2>
        </div>
        <p id={introId} className={`mt-4 text-sm leading-relaxed ${mutedTextClass}`}>
          {t("eula.intro")}
        </p>
        <label className={`mt-5 flex cursor-pointer items-start gap-3 rounded-xl border p-3.5 text-sm leading-snug ${box}`}>
          <input
            type="checkbox"
            checked={ticked}
            onChange={(e) => setTicked(e.target.checked)}
            autoFocus
            className="mt-0.5 h-4 w-4 shrink-0 cursor-pointer accent-orvexia-accent"
          />
          <span>{t("eula.checkbox")}</span>
        </label>
        <button
          type="button"
          onClick={accept}
          disabled={!ticked}
          aria-disabled={!ticked}
          className={`mt-6 w-full rounded-xl px-4 py-2.5 text-sm font-semibold transition-colors focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent/70 focus-visible:ring-offset-2 ${
            "light:focus-visible:ring-offset-white dark:focus-visible:ring-offset-zinc-900"
          } ${ticked ? enabled : disabled}`}
        >
          {t("eula.accept")}
        </button>
      </div>
    </div>
  );
}
