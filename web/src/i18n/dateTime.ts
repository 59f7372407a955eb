// Dates and times as the page shows them: one format per language, in local
// time. A text that is no time is shown as it came; no time at all is a dash.
import type { Language } from "./translate";

const k_options: Intl.DateTimeFormatOptions = {
  year: "numeric",
  month: "short",
  day: "numeric",
  hour: "2-digit",
  minute: "2-digit",
};

const formats = new Map<Language, Intl.DateTimeFormat>();

function formatOf(language: Language): Intl.DateTimeFormat {
  let format = formats.get(language);
  if (format === undefined) {
    format = new Intl.DateTimeFormat(language === "en" ? "en-GB" : "bg-BG", k_options);
    formats.set(language, format);
  }
  return format;
}

// `value`: milliseconds since the epoch, or a date-time text as the portal
// sends it.
export function formatDateTime(value: number | string, language: Language): string {
  if (typeof value === "string" && value.trim() === "") return "—";
  const at = typeof value === "number" ? value : Date.parse(value);
  if (!Number.isFinite(at)) return typeof value === "string" ? value : "—";
  return formatOf(language).format(new Date(at));
}
