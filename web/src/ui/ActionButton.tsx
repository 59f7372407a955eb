// The small bordered buttons of the handbook's toolbar and the compliance
// page's headers and cards, with an optional icon before the label.
import type { LucideIcon } from "lucide-react";
import type { ButtonHTMLAttributes } from "react";
import { useSettings } from "../settings/SettingsProvider";

export const k_focus_ring = "focus:outline-none focus-visible:ring-2 focus-visible:ring-[#C45C26]/70";

export interface ActionButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "type"> {
  icon?: LucideIcon;
  // The accent-filled form, for the one main action of a view.
  primary?: boolean;
  type?: "button" | "submit";
}

export function ActionButton({ icon: Icon, primary = false, type = "button", className = "", children, ...rest }: ActionButtonProps) {
  const { resolvedDark } = useSettings();
  const look = primary
    ? "border-[#C45C26] bg-orvexia-primary text-white hover:border-[#A54E20] hover:bg-[#A54E20] disabled:hover:bg-orvexia-primary"
    : resolvedDark
      ? "border-zinc-700 bg-zinc-900/60 text-zinc-200 hover:border-zinc-500 hover:text-white"
      : "border-zinc-300 bg-white text-zinc-800 hover:border-zinc-400 hover:text-zinc-950";
  return (
    <button
      type={type}
      className={`inline-flex items-center justify-center gap-2 rounded-lg border px-3 py-1.5 text-sm font-medium transition-colors disabled:cursor-not-allowed disabled:opacity-60 ${k_focus_ring} ${look} ${className}`.trim()}
      {...rest}
    >
      {Icon && <Icon aria-hidden className="h-4 w-4 shrink-0" />}
      {children}
    </button>
  );
}
