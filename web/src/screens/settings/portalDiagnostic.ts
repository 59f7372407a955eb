// The connection test's one line: what a real sync with the portal came to.
import type { Translate } from "../../i18n/translate";
import type { SyncOutcome } from "../../portal/syncReply";

export const k_portal_diag_detail_max = 400;

const trimmed = (text: string | undefined): string => (text ?? "").trim();

export function portalDiagnosticMessage(outcome: SyncOutcome, t: Translate): string {
  if (outcome.ok) return t("settings.portalDiagOk");
  if (outcome.kind === "no_token") return t("settings.portalDiagNoToken");
  const detail =
    outcome.kind === "http"
      ? [String(outcome.status), trimmed(outcome.portalMessage), trimmed(outcome.error)].filter((p) => p !== "").join(" — ")
      : trimmed(outcome.technical) || trimmed(outcome.error) || "unknown";
  return t("settings.portalDiagFail", { detail: detail.slice(0, k_portal_diag_detail_max) });
}
