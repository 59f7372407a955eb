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
  const { t, resolvedDark, mutedTextClass } = useSettings();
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

  const veil = resolvedDark ? "bg-black/70" : "bg-slate-900/40";
  const card = resolvedDark
    ? "border-zinc-800/80 bg-zinc-900 text-zinc-100 shadow-2xl shadow-black/60 ring-1 ring-white/[0.04]"
    : "border-zinc-200 bg-white text-zinc-950 shadow-2xl shadow-zinc-900/20 ring-1 ring-black/[0.03]";
  const iconButton = resolvedDark
    ? "text-zinc-400 hover:bg-zinc-800 hover:text-zinc-100"
    : "text-zinc-500 hover:bg-zinc-100 hover:text-zinc-900";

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
            className={`-mr-2 -mt-1 rounded-lg p-1.5 transition-colors focus:outline-none focus-visible:ring-2 focus-visible:ring-[#C45C26]/70 ${iconButton}`}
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
  const { t, resolvedDark } = useSettings();
  const look = resolvedDark
    ? "border-zinc-700 text-zinc-200 hover:bg-zinc-800"
    : "border-zinc-300 text-zinc-800 hover:bg-zinc-100";
  return (
    <button
      type="button"
      onClick={onClose}
      className={`rounded-xl border px-4 py-2 text-sm font-semibold transition-colors focus:outline-none focus-visible:ring-2 focus-visible:ring-[#C45C26]/70 ${look}`}
    >
      {t("health.modal.close")}
    </button>
  );
}
