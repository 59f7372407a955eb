import type { Language } from "./translate";

// "just now", "5 minutes ago", … in the page's two languages; any language
// other than Bulgarian gets the English phrase.
export function relativeTimePhrase(timeMs: number, language: Language | string, nowMs: number = Date.now()): string {
  const bulgarian = language === "bg";
  const d = nowMs - timeMs;
  if (d < 15_000) return bulgarian ? "току-що" : "just now";
  const s = Math.floor(d / 1000);
  if (s < 60) return bulgarian ? "преди по-малко от минута" : "less than a minute ago";
  const m = Math.floor(s / 60);
  if (m < 60) {
    if (m === 1) return bulgarian ? "преди 1 минута" : "1 minute ago";
    return bulgarian ? `преди ${m} минути` : `${m} minutes ago`;
  }
  const h = Math.floor(m / 60);
  if (h < 24) {
    if (h === 1) return bulgarian ? "преди 1 час" : "1 hour ago";
    return bulgarian ? `преди ${h} часа` : `${h} hours ago`;
  }
  const n = Math.floor(h / 24);
  if (n === 1) return bulgarian ? "преди 1 ден" : "1 day ago";
  return bulgarian ? `преди ${n} дни` : `${n} days ago`;
}
