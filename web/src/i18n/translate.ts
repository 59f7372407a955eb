export type Language = "bg" | "en";

export type TranslationParams = Record<string, string | number>;

type Table = Readonly<Record<string, string>>;

// Each language's table is a chunk of its own, fetched before the language is
// first shown: a start loads only the table it shows (the two together would
// take the first load past its budget). Bulgarian is every lookup's fallback
// once it is there; both tables hold the same keys.
const tables: Partial<Record<Language, Table>> = {};

const k_table_chunks: Record<Language, () => Promise<{ default: Table }>> = {
  bg: () => import("./texts.bg.json"),
  en: () => import("./texts.en.json"),
};

export function isLanguageLoaded(language: Language): boolean {
  return tables[language] !== undefined;
}

export async function loadLanguage(language: Language): Promise<void> {
  if (isLanguageLoaded(language)) return;
  const table = await k_table_chunks[language]();
  tables[language] = table.default;
}

// The text for `key` in `language`, else in Bulgarian, else the key itself, with
// each parameter written into its {{name}} and {name} placeholders.
export function translate(language: Language, key: string, params?: TranslationParams): string {
  let text = lookup(tables[language], key) ?? lookup(tables.bg, key) ?? key;
  if (!params) return text;
  for (const [name, value] of Object.entries(params)) {
    const written = typeof value === "number" ? String(value) : value;
    // split/join rather than String.replace: a value such as "$&" or "$'" is
    // written as it stands, never read as a replacement pattern.
    text = text.split(`{{${name}}}`).join(written);
    text = text.split(`{${name}}`).join(written);
  }
  return text;
}

// Own keys only: "constructor" or "toString" are keys like any other.
function lookup(table: Readonly<Record<string, string>> | undefined, key: string): string | undefined {
  return table !== undefined && Object.hasOwn(table, key) ? table[key] : undefined;
}

export type Translate = (key: string, params?: TranslationParams) => string;

export function translatorFor(language: Language): Translate {
  return (key, params) => translate(language, key, params);
}
