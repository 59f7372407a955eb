import type { ReactNode } from "react";

export interface OutlineButtonProps {
  onClick: () => void;
  disabled?: boolean;
  children: ReactNode;
}

// A secondary action: bordered, quiet, dimmed while disabled.
export function OutlineButton({ onClick, disabled = false, children }: OutlineButtonProps) {
  const look = "light:border-zinc-300 light:bg-white light:text-zinc-800 light:hover:border-zinc-400 light:hover:text-zinc-950 dark:border-zinc-700 dark:bg-zinc-900/60 dark:text-zinc-200 dark:hover:border-zinc-500 dark:hover:text-white";
  return (
    <button
      type="button"
      disabled={disabled}
      onClick={onClick}
      className={`inline-flex items-center gap-1.5 rounded-lg border px-3 py-1.5 text-sm font-medium transition-colors focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent disabled:cursor-not-allowed disabled:opacity-50 ${look}`}
    >
      {children}
    </button>
  );
}
