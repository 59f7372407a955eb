import { ChevronsLeft, ChevronsRight } from "lucide-react";
import { Fragment } from "react";
import { useSettings } from "../settings/SettingsProvider";
import { k_nav_items, type NavItem } from "./pages";
import { k_drag_region_attribute } from "./TitleBar";

export interface SideNavProps {
  current: string;
  highlighted?: string;
  navigate: (page: string) => void;
  collapsed: boolean;
  toggle: () => void;
  // "rail" is always compact and has no toggle.
  variant: "full" | "rail";
}

const noDrag = { [k_drag_region_attribute]: "false" };

// The navigation column beside the page.
export function SideNav({ current, highlighted, navigate, collapsed, toggle, variant }: SideNavProps) {
  const { t } = useSettings();
  const lit = highlighted ?? current;
  const compact = variant === "rail" || collapsed;

  const column = "light:border-zinc-200 light:bg-white/80 light:shadow-[4px_0_24px_-14px_rgba(24,24,27,0.18)] dark:border-zinc-800/80 dark:bg-zinc-950/70 dark:shadow-[4px_0_24px_-12px_rgba(0,0,0,0.7)]";
  const idle = "light:text-zinc-600 light:hover:bg-zinc-900/[0.05] light:hover:text-zinc-950 dark:text-zinc-400 dark:hover:bg-white/[0.05] dark:hover:text-zinc-100";
  const active = "light:bg-orvexia-accent/10 light:text-orvexia-accent-deep light:ring-1 light:ring-inset light:ring-orvexia-accent/40 dark:bg-orvexia-accent/15 dark:text-orvexia-accent-pale dark:ring-1 dark:ring-inset dark:ring-orvexia-accent/45";
  const rule = "light:border-zinc-200 dark:border-zinc-800/80";
  const focus = "focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent/70";

  const button = (item: NavItem) => {
    const Icon = item.icon;
    const label = t(item.labelKey);
    const selected = item.id === lit;
    return (
      <button
        key={item.id}
        type="button"
        onClick={() => navigate(item.id)}
        aria-current={selected ? "page" : undefined}
        aria-label={compact ? label : undefined}
        title={compact ? label : undefined}
        {...noDrag}
        className={`orvexia-veyra-no-drag group relative flex shrink-0 items-center rounded-xl font-medium transition-colors ${focus} ${
          selected ? active : idle
        } ${
          compact
            ? "mx-auto h-11 w-11 justify-center"
            : "h-10 w-full gap-3 px-3 text-[0.875rem] sm:h-11 sm:text-[0.9375rem]"
        }`}
      >
        {selected && !compact && (
          <span aria-hidden className="absolute -left-3 top-1/2 h-5 w-[3px] -translate-y-1/2 rounded-full bg-orvexia-accent" />
        )}
        <Icon
          aria-hidden
          strokeWidth={selected ? 2.1 : 1.8}
          className={compact ? "h-6 w-6" : "h-[1.125rem] w-[1.125rem] shrink-0 sm:h-5 sm:w-5"}
        />
        {!compact && <span className="truncate">{label}</span>}
      </button>
    );
  };

  return (
    <nav
      aria-label={t("nav.mainAria")}
      data-variant={variant}
      data-compact={compact ? "true" : "false"}
      className={`relative z-20 flex h-full shrink-0 flex-col overflow-hidden border-r transition-[width] duration-300 ease-out ${column} ${
        compact ? "w-[4.5rem]" : "w-[17.5rem] sm:w-[19rem]"
      }`}
    >
      <div className={`orvexia-app-scroll flex min-h-0 flex-1 flex-col gap-1 overflow-y-auto py-3 ${compact ? "px-0" : "px-3"}`}>
        {k_nav_items.map((item, index) => (
          <Fragment key={item.id}>
            {button(item)}
            {index === 0 && (
              <div role="separator" className={`my-2 shrink-0 border-t ${rule} ${compact ? "mx-4" : "mx-1"}`} />
            )}
          </Fragment>
        ))}
      </div>
      {variant === "full" && (
        <div className={`shrink-0 border-t p-3 ${rule}`}>
          <button
            type="button"
            onClick={toggle}
            aria-expanded={!collapsed}
            aria-label={t(collapsed ? "sidebar.expand" : "sidebar.collapse")}
            title={t(collapsed ? "sidebar.expand" : "sidebar.collapse")}
            {...noDrag}
            className={`orvexia-veyra-no-drag flex items-center rounded-xl text-sm transition-colors ${focus} ${idle} ${
              collapsed ? "mx-auto h-11 w-11 justify-center" : "h-10 w-full gap-3 px-3"
            }`}
          >
            {collapsed ? (
              <ChevronsRight aria-hidden className="h-5 w-5" strokeWidth={1.8} />
            ) : (
              <>
                <ChevronsLeft aria-hidden className="h-[1.125rem] w-[1.125rem] shrink-0" strokeWidth={1.8} />
                <span className="truncate">{t("sidebar.collapse")}</span>
              </>
            )}
          </button>
        </div>
      )}
    </nav>
  );
}
