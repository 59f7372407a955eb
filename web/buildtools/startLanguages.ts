// The languages the page can start in, each with the module of its table: the
// start page fetches the stored one's table with its own script, and the first
// load of each start is held to the budget.
import { k_default_language, k_language_key, k_languages } from "../src/settings/languageKey";

export const k_start_tables: Record<(typeof k_languages)[number], { name: string; module: string }> = {
  bg: { name: "Bulgarian", module: "src/i18n/texts.bg.json" },
  en: { name: "English", module: "src/i18n/texts.en.json" },
};

export { k_default_language, k_language_key };
