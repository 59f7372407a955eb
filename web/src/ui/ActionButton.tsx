// The small bordered buttons of the handbook's toolbar and the compliance
// page's headers and cards, with an optional icon before the label.
import type { LucideIcon } from "lucide-react";
import type { ButtonHTMLAttributes } from "react";

export const k_focus_ring = "focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent/70";

export interface ActionButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "type"> {
  icon?: LucideIcon;
  // The accent-filled form, for the one main action of a view.
  primary?: boolean;
  type?: "button" | "submit";
}

export function ActionButton({ icon: Icon, primary = false, type = "button", className = "", children, ...rest }: ActionButtonProps) {
  const look = primary
    ? "border-orvexia-accent bg-orvexia-primary text-white hover:border-orvexia-accent-deep hover:bg-orvexia-accent-deep disabled:hover:bg-orvexia-primary"
    : "light:border-zinc-300 light:bg-white light:text-zinc-800 light:hover:border-zinc-400 light:hover:text-zinc-950 dark:border-zinc-700 dark:bg-zinc-900/60 dark:text-zinc-200 dark:hover:border-zinc-500 dark:hover:text-white";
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
