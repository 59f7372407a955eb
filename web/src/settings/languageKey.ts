// Where the chosen language is kept, and what it may be: plain data, read by
// the page's settings and by the build, whose start page picks the table to
// fetch from it before any of the page's script has run.
export const k_language_key = "orvexia_lang";
export const k_languages = ["bg", "en"] as const;
export const k_default_language = "bg";
