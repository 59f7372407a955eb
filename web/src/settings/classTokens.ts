// The utility classes of the shared surfaces, each with its light and dark form.
export interface ClassTokens {
  shellClass: string;
  cardClass: string;
  cardInnerClass: string;
  mutedTextClass: string;
  borderSubtleClass: string;
  inputClass: string;
}

export const k_class_tokens: ClassTokens = {
  shellClass:
    "min-h-full light:bg-zinc-50 light:text-zinc-950 dark:bg-zinc-950 dark:text-zinc-100 dark:bg-[radial-gradient(ellipse_80%_45%_at_50%_-10%,rgba(196,92,38,0.10),transparent_70%)]",
  cardClass:
    "rounded-2xl border shadow-xl ring-1 light:border-zinc-200/95 light:bg-white/95 light:shadow-zinc-900/[0.06] light:ring-black/[0.03] dark:border-zinc-800/70 dark:bg-zinc-900/75 dark:shadow-black/30 dark:ring-white/[0.03]",
  cardInnerClass: "rounded-xl light:bg-white dark:bg-zinc-950/55",
  mutedTextClass: "light:text-zinc-600 dark:text-zinc-400",
  borderSubtleClass: "light:border-zinc-200/95 dark:border-zinc-800/70",
  inputClass:
    "rounded-lg border placeholder:text-zinc-500 focus:border-orvexia-accent focus:outline-none light:border-zinc-300 light:bg-white light:text-zinc-900 light:shadow-sm dark:border-zinc-800 dark:bg-zinc-950/80 dark:text-zinc-100",
};
