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
  const { mutedTextClass } = useSettings();
  const plain = "light:border-zinc-300 light:bg-white light:text-zinc-700 light:hover:border-zinc-400 light:hover:text-zinc-950 dark:border-zinc-800 dark:bg-zinc-950/40 dark:text-zinc-300 dark:hover:border-zinc-600 dark:hover:text-zinc-100";
  const chosen = "light:border-orvexia-accent light:bg-orvexia-accent/10 light:text-orvexia-accent-deep dark:border-orvexia-accent dark:bg-orvexia-accent/15 dark:text-orvexia-accent-pale";
  // The fieldset sits in a plain box: WebKit lays out a fieldset that is
  // itself a flex item as if its legend stood twice (24 px too tall), until
  // some later change lays it out again and everything below it jumps.
  return (
    <div className="min-w-0">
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
    </div>
  );
}
