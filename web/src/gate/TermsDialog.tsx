// The terms of use, to be accepted once before anything else of the window.
import { FileCheck2 } from "lucide-react";
import { useId, useState } from "react";
import { invoke } from "../native";
import { useSettings } from "../settings/SettingsProvider";
import { writeStored } from "../storage/localStore";
import { k_terms_accepted_key } from "./termsAccepted";

const ignore = () => {};

export function TermsDialog({ onAccept }: { onAccept: () => void }) {
  const { t, resolvedDark, mutedTextClass } = useSettings();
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

  const veil = resolvedDark ? "bg-black/80" : "bg-slate-900/40";
  const card = resolvedDark
    ? "border-zinc-800/80 bg-zinc-900 text-zinc-100 shadow-2xl shadow-black/60 ring-1 ring-white/[0.04]"
    : "border-zinc-200 bg-white text-zinc-950 shadow-2xl shadow-zinc-900/20 ring-1 ring-black/[0.03]";
  const box = resolvedDark ? "border-zinc-800 bg-zinc-950/60" : "border-zinc-200 bg-zinc-50";
  const enabled = "bg-orvexia-primary text-white shadow-lg shadow-[#C45C26]/25 hover:bg-[#A54E20]";
  const disabled = resolvedDark
    ? "cursor-not-allowed bg-zinc-800 text-zinc-500"
    : "cursor-not-allowed bg-zinc-200 text-zinc-500";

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
          <span className="flex h-11 w-11 shrink-0 items-center justify-center rounded-xl bg-[#C45C26]/15 text-[#C45C26] ring-1 ring-inset ring-[#C45C26]/30">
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
            className="mt-0.5 h-4 w-4 shrink-0 cursor-pointer accent-[#C45C26]"
          />
          <span>{t("eula.checkbox")}</span>
        </label>
        <button
          type="button"
          onClick={accept}
          disabled={!ticked}
          aria-disabled={!ticked}
          className={`mt-6 w-full rounded-xl px-4 py-2.5 text-sm font-semibold transition-colors focus:outline-none focus-visible:ring-2 focus-visible:ring-[#C45C26]/70 focus-visible:ring-offset-2 ${
            resolvedDark ? "focus-visible:ring-offset-zinc-900" : "focus-visible:ring-offset-white"
          } ${ticked ? enabled : disabled}`}
        >
          {t("eula.accept")}
        </button>
      </div>
    </div>
  );
}
