import { useSettings } from "../settings/SettingsProvider";
import { k_bottom_nav_items } from "./pages";
import { k_drag_region_attribute } from "./TitleBar";

export interface BottomNavProps {
  highlighted: string;
  navigate: (page: string) => void;
}

// The bar along the bottom edge of a narrow page.
export function BottomNav({ highlighted, navigate }: BottomNavProps) {
  const { t } = useSettings();
  const bar = "light:border-zinc-200 light:bg-white/85 light:shadow-[0_-8px_24px_-14px_rgba(24,24,27,0.2)] dark:border-zinc-800/80 dark:bg-zinc-950/85 dark:shadow-[0_-8px_24px_-12px_rgba(0,0,0,0.8)]";
  const idle = "light:text-zinc-600 light:hover:text-zinc-950 dark:text-zinc-400 dark:hover:text-zinc-100";
  const active = "light:text-orvexia-accent-deep dark:text-orvexia-accent-soft";
  return (
    <nav
      aria-label={t("nav.mainAria")}
      className={`fixed inset-x-0 bottom-0 z-40 flex min-h-14 items-stretch border-t px-2 pt-1 backdrop-blur-md pb-[max(0.5rem,env(safe-area-inset-bottom))] ${bar}`}
    >
      {k_bottom_nav_items.map((item) => {
        const Icon = item.icon;
        const selected = item.id === highlighted;
        return (
          <button
            key={item.id}
            type="button"
            onClick={() => navigate(item.id)}
            aria-current={selected ? "page" : undefined}
            {...{ [k_drag_region_attribute]: "false" }}
            className={`orvexia-veyra-no-drag relative flex min-h-11 min-w-11 flex-1 flex-col items-center justify-center gap-1 rounded-xl transition-colors focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent/70 ${
              selected ? active : idle
            }`}
          >
            {selected && (
              <span aria-hidden className="absolute top-0 h-[3px] w-8 -translate-y-1 rounded-full bg-orvexia-accent" />
            )}
            <Icon aria-hidden className="h-5 w-5" strokeWidth={selected ? 2.1 : 1.8} />
            <span className="block max-w-[4.25rem] truncate text-[0.625rem] font-medium leading-tight">
              {t(item.labelKey)}
            </span>
          </button>
        );
      })}
    </nav>
  );
}
