import { useId, type ReactNode } from "react";
import { useSettings } from "../settings/SettingsProvider";

export interface SwitchRowProps {
  label: ReactNode;
  description?: ReactNode;
  checked: boolean;
  // Called with the opposite of `checked`.
  onChange: (next: boolean) => void;
  disabled?: boolean;
}

// A label on the left and a switch on the right; a disabled row is dimmed and
// ignores clicks.
export function SwitchRow({ label, description, checked, onChange, disabled = false }: SwitchRowProps) {
  const { mutedTextClass } = useSettings();
  const labelId = useId();
  const off = "light:bg-zinc-300 dark:bg-zinc-700";
  return (
    <div className={`flex items-center justify-between gap-4 py-2 ${disabled ? "opacity-50" : ""}`}>
      <div className="min-w-0">
        <div id={labelId} className="text-sm font-medium">
          {label}
        </div>
        {description !== undefined && <div className={`mt-0.5 text-xs ${mutedTextClass}`}>{description}</div>}
      </div>
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-labelledby={labelId}
        disabled={disabled}
        onClick={() => {
          if (!disabled) onChange(!checked);
        }}
        className={`relative inline-flex h-6 w-11 shrink-0 items-center rounded-full transition-colors disabled:cursor-not-allowed ${
          checked ? "bg-orvexia-accent" : off
        }`}
      >
        <span
          aria-hidden
          className={`inline-block h-5 w-5 rounded-full bg-white shadow transition-transform ${
            checked ? "translate-x-5" : "translate-x-0.5"
          }`}
        />
      </button>
    </div>
  );
}
