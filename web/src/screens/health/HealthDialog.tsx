import { X } from "lucide-react";
import { useEffect, useId, useLayoutEffect, useRef, type KeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useSettings } from "../../settings/SettingsProvider";

export interface HealthDialogProps {
  title: ReactNode;
  onClose: () => void;
  children: ReactNode;
  // The buttons at the foot of the dialog.
  footer: ReactNode;
}

const focusable = 'button:not([disabled]), a[href], [tabindex]:not([tabindex="-1"])';

// A modal over a dimmed, blurred backdrop: Escape, a click on the backdrop and
// the close button close it. Focus moves into it on opening, stays inside
// while it is open (a click on its text focuses the dialog itself) and goes
// back where it was when it closes. Escape is heard on the whole document, so
// it closes the dialog wherever the focus is. It is drawn
// straight into the document's body: inside the page, the page's entry
// animation would hold the backdrop to the page's own box.
export function HealthDialog({ title, onClose, children, footer }: HealthDialogProps) {
  const { t, mutedTextClass } = useSettings();
  const titleId = useId();
  const panel = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  useLayoutEffect(() => {
    close.current = onClose;
  });

  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    panel.current?.querySelector<HTMLElement>(focusable)?.focus();
    return () => before?.focus();
  }, []);

  useEffect(() => {
    const onEscape = (event: globalThis.KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.stopPropagation();
      close.current();
    };
    document.addEventListener("keydown", onEscape);
    return () => document.removeEventListener("keydown", onEscape);
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "Tab" || !panel.current) return;
    const items = [...panel.current.querySelectorAll<HTMLElement>(focusable)];
    if (items.length === 0) return;
    const first = items[0];
    const last = items[items.length - 1];
    const onPanel = document.activeElement === panel.current;
    if (event.shiftKey && (document.activeElement === first || onPanel)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  };

  const veil = "light:bg-slate-900/40 dark:bg-black/70";
  const card = "light:border-zinc-200 light:bg-white light:text-zinc-950 light:shadow-2xl light:shadow-zinc-900/20 light:ring-1 light:ring-black/[0.03] dark:border-zinc-800/80 dark:bg-zinc-900 dark:text-zinc-100 dark:shadow-2xl dark:shadow-black/60 dark:ring-1 dark:ring-white/[0.04]";
  const iconButton = "light:text-zinc-500 light:hover:bg-zinc-100 light:hover:text-zinc-900 dark:text-zinc-400 dark:hover:bg-zinc-800 dark:hover:text-zinc-100";

  return createPortal(
    <div
      data-testid="health-dialog-backdrop"
      className={`fixed inset-0 z-[1000] flex items-center justify-center p-4 backdrop-blur-sm ${veil}`}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        onKeyDown={onKeyDown}
        className={`orvexia-view-enter orvexia-app-scroll focus:outline-none flex max-h-[min(90vh,40rem)] w-full max-w-[32rem] flex-col overflow-y-auto rounded-2xl border p-6 ${card}`}
      >
        <div className="flex items-start justify-between gap-4">
          <h2 id={titleId} className="text-lg font-semibold tracking-tight">
            {title}
          </h2>
          <button
            type="button"
            aria-label={t("health.modal.close")}
            onClick={onClose}
            className={`-mr-2 -mt-1 rounded-lg p-1.5 transition-colors focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent/70 ${iconButton}`}
          >
            <X aria-hidden className="h-5 w-5" />
          </button>
        </div>
        <div className={`mt-3 text-sm leading-relaxed ${mutedTextClass}`}>{children}</div>
        <div className="mt-6 flex flex-col-reverse gap-2 sm:flex-row sm:justify-end">{footer}</div>
      </div>
    </div>,
    document.body,
  );
}

// The dialog's plain close button.
export function DialogCloseButton({ onClose }: { onClose: () => void }) {
  const { t } = useSettings();
  const look = "light:border-zinc-300 light:text-zinc-800 light:hover:bg-zinc-100 dark:border-zinc-700 dark:text-zinc-200 dark:hover:bg-zinc-800";
  return (
    <button
      type="button"
      onClick={onClose}
      className={`rounded-xl border px-4 py-2 text-sm font-semibold transition-colors focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent/70 ${look}`}
    >
      {t("health.modal.close")}
    </button>
  );
}
