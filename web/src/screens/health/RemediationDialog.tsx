import { LoaderCircle, RefreshCw } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useSettings } from "../../settings/SettingsProvider";
import { checkDescriptionKey, checkFixKey, checkLabelKey } from "./checkVisuals";
import { DialogCloseButton, HealthDialog } from "./HealthDialog";
import type { PostureCheckId, PostureCheckStatus } from "./postureChecks";

export interface RemediationDialogProps {
  checkId: PostureCheckId | null;
  onClose: () => void;
  // Checks this one again and gives its new status.
  onVerify: (id: PostureCheckId) => Promise<PostureCheckStatus>;
}

export function RemediationDialog({ checkId, onClose, onVerify }: RemediationDialogProps) {
  if (checkId === null) return null;
  return <RemediationDialogFor checkId={checkId} onClose={onClose} onVerify={onVerify} />;
}

function RemediationDialogFor({ checkId, onClose, onVerify }: RemediationDialogProps & { checkId: PostureCheckId }) {
  const { t } = useSettings();
  const [verifying, setVerifying] = useState(false);
  const open = useRef(true);
  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);

  const verify = async () => {
    setVerifying(true);
    const status = await onVerify(checkId);
    if (!open.current) return;
    setVerifying(false);
    // A check that now passes has nothing left to fix here.
    if (status === "ok") onClose();
  };

  const fixKey = checkFixKey(checkId);
  const fix = t(fixKey);
  const fixBox = "light:border-red-200 light:bg-red-50 light:text-red-900 dark:border-red-500/40 dark:bg-red-500/10 dark:text-red-100";
  return (
    <HealthDialog
      title={t(checkLabelKey(checkId))}
      onClose={onClose}
      footer={
        <>
          <DialogCloseButton onClose={onClose} />
          <button
            type="button"
            onClick={() => void verify()}
            disabled={verifying}
            aria-busy={verifying}
            className="inline-flex items-center justify-center gap-2 rounded-xl bg-orvexia-primary px-4 py-2 text-sm font-semibold text-white transition-colors hover:bg-orvexia-accent-deep focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent/70 focus-visible:ring-offset-2 disabled:cursor-not-allowed disabled:opacity-70"
          >
            {verifying ? (
              <LoaderCircle aria-hidden className="h-4 w-4 animate-spin" />
            ) : (
              <RefreshCw aria-hidden className="h-4 w-4" />
            )}
            {verifying ? t("remediation.rechecking") : t("health.modal.verifyAgain")}
          </button>
        </>
      }
    >
      <p className="text-xs font-semibold uppercase tracking-wider text-zinc-500">
        {t("health.modal.descLabel")}
      </p>
      <p className={`mt-1 light:text-zinc-800 dark:text-zinc-200`}>{t(checkDescriptionKey(checkId))}</p>
      {fix !== fixKey && <p className={`mt-4 rounded-xl border p-3.5 ${fixBox}`}>{fix}</p>}
    </HealthDialog>
  );
}
