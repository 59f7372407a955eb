// The languages the page can start in, each with the module of its table: the
// start page fetches the stored one's table with its own script, and the first
// load of each start is held to the budget.
import path from "node:path";
import type { OutputChunk } from "rollup";
import type { k_languages } from "../src/settings/languageKey";

export const k_start_tables: Record<(typeof k_languages)[number], { name: string; module: string }> = {
  bg: { name: "Bulgarian", module: "src/i18n/texts.bg.json" },
  en: { name: "English", module: "src/i18n/texts.en.json" },
};

// The built chunk that holds a table's module (a path under the project's root).
export function tableChunk(chunks: readonly OutputChunk[], root: string, module: string): OutputChunk | undefined {
  const file = path.resolve(root, module);
  return chunks.find((c) => c.moduleIds.includes(file));
}
