// What stands in place of a part of the window that failed: a component that
// threw while drawing, or a screen whose code could not be fetched (a lazy
// import that rejects ends here too). Without it React unmounts everything up
// to the root and leaves the window blank. The part is named, the error's own
// text shown, and a reload offered; the rest of the window stays as it was.
import { AlertTriangle } from "lucide-react";
import { Component, type ReactNode } from "react";
import { rejectionText } from "../native";
import { useSettings } from "../settings/SettingsProvider";
import { reloadWindow } from "./reloadWindow";

export interface FailureBoundaryProps {
  // The translation key of the part's name, as the user knows it.
  partKey: string;
  // "window": the part filled the window, or its content area (centred);
  // "section": a block among others (a screen under the shell's header, a banner).
  layout: "window" | "section";
  children: ReactNode;
}

interface FailureState {
  failure: { error: unknown } | null;
}

// Stays failed until it is mounted afresh: the shell mounts each page's
// boundary anew when another page is opened.
export class FailureBoundary extends Component<FailureBoundaryProps, FailureState> {
  state: FailureState = { failure: null };

  static getDerivedStateFromError(error: unknown): FailureState {
    return { failure: { error } };
  }

  render() {
    const { failure } = this.state;
    if (failure === null) return this.props.children;
    return <FailureNotice partKey={this.props.partKey} layout={this.props.layout} error={failure.error} />;
  }
}

function FailureNotice({ partKey, layout, error }: { partKey: string; layout: "window" | "section"; error: unknown }) {
  const { t, shellClass, cardClass, mutedTextClass } = useSettings();
  const detail = rejectionText(error, String(error));
  const notice = (
    <div role="alert" data-testid="failure-notice" className={`w-full max-w-xl p-5 sm:p-6 ${cardClass}`}>
      <p className="flex items-start gap-2 font-semibold">
        <AlertTriangle aria-hidden className="mt-0.5 h-5 w-5 shrink-0 light:text-amber-700 dark:text-amber-300" />
        {t("app.failedTitle", { name: t(partKey) })}
      </p>
      <p className={`mt-2 text-sm ${mutedTextClass}`}>{t("app.failedHint")}</p>
      <p data-testid="failure-detail" className={`mt-3 font-mono text-xs break-words ${mutedTextClass}`}>
        {t("app.failedDetail", { detail })}
      </p>
      <button
        type="button"
        onClick={reloadWindow}
        className="mt-5 inline-flex w-full items-center justify-center rounded-xl bg-orvexia-primary px-4 py-2.5 text-sm font-semibold text-white shadow-md shadow-orvexia-accent/20 transition-colors hover:bg-orvexia-accent-deep focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent/70"
      >
        {t("app.reload")}
      </button>
    </div>
  );
  if (layout === "section") return notice;
  // Before the terms are accepted no shell is drawn: the window's own colours.
  return <div className={`flex h-full min-h-0 items-center justify-center overflow-y-auto p-6 ${shellClass}`}>{notice}</div>;
}
