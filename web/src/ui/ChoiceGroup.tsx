import { useSettings } from "../settings/SettingsProvider";

export interface Choice<T extends string> {
  value: T;
  label: string;
  // A tooltip that says more than the label.
  title?: string;
}

export interface ChoiceGroupProps<T extends string> {
  legend: string;
  choices: readonly Choice<T>[];
  value: T;
  onChange: (value: T) => void;
}

// A small upper-case legend over a row of buttons, the chosen one in the accent.
export function ChoiceGroup<T extends string>({ legend, choices, value, onChange }: ChoiceGroupProps<T>) {
  const { resolvedDark, mutedTextClass } = useSettings();
  const plain = resolvedDark
    ? "border-zinc-800 bg-zinc-950/40 text-zinc-300 hover:border-zinc-600 hover:text-zinc-100"
    : "border-zinc-300 bg-white text-zinc-700 hover:border-zinc-400 hover:text-zinc-950";
  const chosen = resolvedDark
    ? "border-[#C45C26] bg-[#C45C26]/15 text-[#f0b48a]"
    : "border-[#C45C26] bg-[#C45C26]/10 text-[#A54E20]";
  return (
    <fieldset className="min-w-0">
      <legend className={`mb-2 text-xs font-semibold uppercase tracking-wider ${mutedTextClass}`}>{legend}</legend>
      <div className="flex flex-wrap gap-2">
        {choices.map((choice) => {
          const selected = choice.value === value;
          return (
            <button
              key={choice.value}
              type="button"
              aria-pressed={selected}
              title={choice.title}
              onClick={() => onChange(choice.value)}
              className={`rounded-lg border px-3 py-1.5 text-sm font-medium transition-colors ${selected ? chosen : plain}`}
            >
              {choice.label}
            </button>
          );
        })}
      </div>
    </fieldset>
  );
}
