// The stored language's table, asked for as the page's script starts to run:
// this module is the main script's first import, so the table's fetch goes on
// while the rest of the script is evaluated rather than after it, and the
// first drawing waits for no more than before. Should the table not come, the
// page starts in Bulgarian, the default (the settings provider then shows and
// stores Bulgarian and says the language could not be switched); should
// Bulgarian's not come either (fetched again when it was the stored one: the
// web views fetch a module again after a failed fetch), this rejects, and the
// page is not drawn, as it would be in bare keys.
import { loadLanguage } from "../i18n/translate";
import { readLanguage } from "../settings/settingsStore";

export const startLanguageReady: Promise<void> = loadLanguage(readLanguage()).catch((e: unknown) => {
  console.warn("[orvexia] language table:", e);
  return loadLanguage("bg");
});
