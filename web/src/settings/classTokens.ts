// The utility classes of the shared surfaces, in their dark and light forms.
export interface ClassTokens {
  shellClass: string;
  cardClass: string;
  cardInnerClass: string;
  mutedTextClass: string;
  borderSubtleClass: string;
  inputClass: string;
}

const dark: ClassTokens = {
  shellClass:
    "min-h-full bg-zinc-950 text-zinc-100 bg-[radial-gradient(ellipse_80%_45%_at_50%_-10%,rgba(196,92,38,0.10),transparent_70%)]",
  cardClass: "rounded-2xl border border-zinc-800/70 bg-zinc-900/75 shadow-xl shadow-black/30 ring-1 ring-white/[0.03]",
  cardInnerClass: "rounded-xl bg-zinc-950/55",
  mutedTextClass: "text-zinc-400",
  borderSubtleClass: "border-zinc-800/70",
  inputClass:
    "rounded-lg border border-zinc-800 bg-zinc-950/80 text-zinc-100 placeholder:text-zinc-500 focus:border-[#C45C26] focus:outline-none",
};

const light: ClassTokens = {
  shellClass: "min-h-full bg-zinc-50 text-zinc-950",
  cardClass: "rounded-2xl border border-zinc-200/95 bg-white/95 shadow-xl shadow-zinc-900/[0.06] ring-1 ring-black/[0.03]",
  cardInnerClass: "rounded-xl bg-white",
  mutedTextClass: "text-zinc-600",
  borderSubtleClass: "border-zinc-200/95",
  inputClass:
    "rounded-lg border border-zinc-300 bg-white text-zinc-900 shadow-sm placeholder:text-zinc-500 focus:border-[#C45C26] focus:outline-none",
};

export function classTokens(resolvedDark: boolean): ClassTokens {
  return resolvedDark ? dark : light;
}
