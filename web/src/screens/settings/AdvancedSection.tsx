// The support tools, folded away: the diagnostic report to copy for support,
// and a connection test that runs one real sync with the portal.
import { ChevronRight, ClipboardCopy } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { invoke } from "../../native";
import { runPortalSync } from "../../portal/runPortalSync";
import type { SyncOutcome } from "../../portal/syncReply";
import { useSettings } from "../../settings/SettingsProvider";
import { copyText, OutlineButton } from "../../ui";
import { portalDiagnosticMessage } from "./portalDiagnostic";

export function AdvancedSection() {
  const { t, mutedTextClass, borderSubtleClass } = useSettings();
  const [diagRunning, setDiagRunning] = useState(false);
  const [report, setReport] = useState<string | null>(null);
  const [testing, setTesting] = useState(false);
  // The outcome, written in the language shown when it is drawn.
  const [testOutcome, setTestOutcome] = useState<SyncOutcome | null>(null);
  const alive = useRef(true);
  const message = useRef<HTMLParagraphElement>(null);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  // The outcome appears below the button, which may stand at the window's
  // bottom edge (or the bottom bar's): bring it into view.
  useEffect(() => {
    if (testOutcome !== null) message.current?.scrollIntoView?.({ block: "nearest" });
  }, [testOutcome]);

  const runDiagnostic = () => {
    setDiagRunning(true);
    invoke<unknown>("export_system_diagnostic")
      .then(
        (record) => alive.current && setReport(JSON.stringify(record, null, 2)),
        () => alive.current && setReport(null),
      )
      .finally(() => alive.current && setDiagRunning(false));
  };

  const testConnection = () => {
    setTesting(true);
    setTestOutcome(null);
    // The outcome is always a value: a failure is one of its kinds.
    void runPortalSync({ silent: false }).then((outcome) => {
      if (!alive.current) return;
      setTestOutcome(outcome);
      setTesting(false);
    });
  };

  return (
    <details className={`group rounded-xl border ${borderSubtleClass}`}>
      <summary className="flex cursor-pointer list-none items-center gap-2 rounded-xl px-4 py-3 text-sm font-semibold focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent [&::-webkit-details-marker]:hidden">
        <ChevronRight aria-hidden className={`h-4 w-4 transition-transform group-open:rotate-90 ${mutedTextClass}`} />
        {t("settings.advancedTitle")}
      </summary>
      <div className="flex flex-col gap-5 px-4 pt-1 pb-4">
        <div className="flex flex-col gap-2">
          <p className={`text-sm ${mutedTextClass}`}>{t("settings.diagHint")}</p>
          <div className="flex flex-wrap items-center gap-2">
            <OutlineButton onClick={runDiagnostic} disabled={diagRunning}>
              {diagRunning ? t("settings.diagRunning") : t("settings.diagRun")}
            </OutlineButton>
            {report !== null && (
              <OutlineButton onClick={() => void copyText(report)}>
                <ClipboardCopy aria-hidden className="h-4 w-4" />
                {t("settings.diagCopy")}
              </OutlineButton>
            )}
          </div>
        </div>
        <div className="flex flex-col gap-2">
          <div>
            <OutlineButton onClick={testConnection} disabled={testing}>
              {testing ? t("settings.portalDiagTesting") : t("settings.portalDiagTest")}
            </OutlineButton>
          </div>
          {testOutcome !== null && (
            <p ref={message} role="status" data-testid="portal-diag-message" className={`scroll-mb-4 text-xs break-words ${mutedTextClass}`}>
              {portalDiagnosticMessage(testOutcome, t)}
            </p>
          )}
        </div>
      </div>
    </details>
  );
}
