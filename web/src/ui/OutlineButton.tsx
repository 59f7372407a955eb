import type { ReactNode } from "react";
import { useSettings } from "../settings/SettingsProvider";

export interface OutlineButtonProps {
  onClick: () => void;
  disabled?: boolean;
  children: ReactNode;
}

// A secondary action: bordered, quiet, dimmed while disabled.
export function OutlineButton({ onClick, disabled = false, children }: OutlineButtonProps) {
  const { resolvedDark } = useSettings();
  const look = resolvedDark
    ? "border-zinc-700 bg-zinc-900/60 text-zinc-200 hover:border-zinc-500 hover:text-white"
    : "border-zinc-300 bg-white text-zinc-800 hover:border-zinc-400 hover:text-zinc-950";
  return (
    <button
      type="button"
      disabled={disabled}
      onClick={onClick}
      className={`inline-flex items-center gap-1.5 rounded-lg border px-3 py-1.5 text-sm font-medium transition-colors focus:outline-none focus-visible:ring-2 focus-visible:ring-[#C45C26] disabled:cursor-not-allowed disabled:opacity-50 ${look}`}
    >
      {children}
    </button>
  );
}
