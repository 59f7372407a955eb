import { Copy, Minus, Square, X } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { appWindow, rejectionText } from "../native";
import { useSettings } from "../settings/SettingsProvider";

// The web view's drag-region marker: "true" on the area that moves the window,
// "false" on everything inside it that must stay clickable.
export const k_drag_region_attribute = "data-orvexia-drag-region";

const warn = (what: string) => (e: unknown) => console.warn(`[orvexia] window ${what}:`, rejectionText(e, "failed"));

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

interface WindowButtonProps {
  label: string;
  onClick: () => void;
  danger?: boolean;
  children: ReactNode;
}

function WindowButton({ label, onClick, danger = false, children }: WindowButtonProps) {
  const hover = danger
    ? "hover:bg-red-600 hover:text-white"
    : "light:hover:bg-zinc-900/[0.06] light:hover:text-zinc-950 dark:hover:bg-white/[0.07] dark:hover:text-zinc-100";
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={onClick}
      {...{ [k_drag_region_attribute]: "false" }}
      className={`orvexia-veyra-no-drag inline-flex h-9 w-9 items-center justify-center rounded-md transition-colors focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent/70 sm:h-10 sm:w-10 ${
        "light:text-zinc-600 dark:text-zinc-400"
      } ${hover}`}
    >
      {children}
    </button>
  );
}

// The frameless window's own title bar: the drag area with the product's mark,
// and the minimise, maximise or restore, and close buttons.
export function TitleBar() {
  const { t, resolvedDark } = useSettings();
  const [maximized, setMaximized] = useState(false);
  const mounted = useRef(true);

  const readMaximized = useCallback(() => {
    appWindow.isMaximized().then((value) => {
      if (mounted.current) setMaximized(value);
    }, warn("state"));
  }, []);

  useEffect(() => {
    mounted.current = true;
    readMaximized();
    // Also a maximise from the operating system (a shortcut, a screen edge)
    // arrives as a resize.
    const unlisten = appWindow.onResized(readMaximized);
    return () => {
      mounted.current = false;
      unlisten();
    };
  }, [readMaximized]);

  // The button toggles the size; the drag area's double-click goes through the
  // framework's own toggle for drag regions, which leaves a window that cannot
  // be resized alone. Either way the state is read again a frame later.
  const toggleMaximize = useCallback(
    (toggle: () => Promise<void>) => {
      toggle().then(nextFrame).then(readMaximized, warn("maximize"));
    },
    [readMaximized],
  );

  // Where the web view has no native drag region, the host moves the window
  // from a press on the area. The double-click is read off the second press:
  // once the host has taken the pointer for a move, the engine may never see
  // the release that a dblclick event needs.
  const onDragAreaMouseDown = (e: MouseEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    if (e.detail === 2) toggleMaximize(appWindow.internalToggleMaximize);
    else if (e.detail === 1) appWindow.startDragging().catch(warn("drag"));
  };

  const chrome = "light:border-zinc-200 light:bg-white light:text-zinc-900 dark:border-zinc-800/80 dark:bg-zinc-950 dark:text-zinc-100";

  return (
    <header
      data-testid="title-bar"
      className={`relative z-50 flex h-11 shrink-0 select-none items-stretch border-b sm:h-12 ${chrome}`}
    >
      <div
        className="orvexia-veyra-drag flex min-w-0 flex-1 items-center gap-2.5 pl-3 sm:pl-4"
        {...{ [k_drag_region_attribute]: "true" }}
        onMouseDown={onDragAreaMouseDown}
      >
        <img
          src="/OrvexiaLogo.svg"
          width={24}
          height={24}
          alt=""
          draggable={false}
          className={`pointer-events-none h-6 w-6 shrink-0 rounded-[6px] shadow-sm shadow-black/20 ${
            resolvedDark ? "" : "orvexia-mark-black"
          }`}
        />
        <span className="truncate text-sm font-semibold tracking-wide">Orvexia</span>
      </div>
      <div
        className="orvexia-veyra-no-drag flex items-center gap-0.5 pr-1.5 sm:pr-2"
        {...{ [k_drag_region_attribute]: "false" }}
      >
        <WindowButton label={t("window.minimize")} onClick={() => appWindow.minimize().catch(warn("minimize"))}>
          <Minus className="h-4 w-4" strokeWidth={1.75} aria-hidden />
        </WindowButton>
        <WindowButton
          label={t(maximized ? "window.restore" : "window.maximize")}
          onClick={() => toggleMaximize(appWindow.toggleMaximize)}
        >
          {maximized ? (
            <Copy className="h-3.5 w-3.5 -scale-x-100" strokeWidth={1.75} aria-hidden data-icon="restore" />
          ) : (
            <Square className="h-3.5 w-3.5" strokeWidth={1.75} aria-hidden data-icon="maximize" />
          )}
        </WindowButton>
        <WindowButton label={t("window.close")} danger onClick={() => appWindow.close().catch(warn("close"))}>
          <X className="h-4 w-4" strokeWidth={1.75} aria-hidden />
        </WindowButton>
      </div>
    </header>
  );
}
