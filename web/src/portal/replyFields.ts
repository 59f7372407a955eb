// Reading portal replies: the portal is outside this program, so every field is
// checked for its type before use and a wrong shape falls back to the value the
// caller names. Nothing here throws.

export type JsonObject = Record<string, unknown>;

export function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// The body as JSON, or undefined when it is not JSON at all.
export function parseJson(body: string): unknown {
  try {
    return JSON.parse(body);
  } catch {
    return undefined;
  }
}

// The body as a JSON object; anything else (not JSON, a list, a text, null)
// gives undefined.
export function parseJsonObject(body: string): JsonObject | undefined {
  const value = parseJson(body);
  return isObject(value) ? value : undefined;
}

// A text field trimmed, only when it is non-empty after trimming.
export function trimmedText(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  const trimmed = value.trim();
  return trimmed === "" ? undefined : trimmed;
}

// The first of the fields that is a text non-empty after trimming, trimmed.
export function firstTrimmedText(source: JsonObject, keys: readonly string[]): string | undefined {
  for (const key of keys) {
    const text = trimmedText(source[key]);
    if (text !== undefined) return text;
  }
  return undefined;
}

export function finiteNumber(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

// A whole number from a number (truncated) or from a text of decimal digits;
// anything else gives undefined.
export function wholeNumber(value: unknown): number | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? Math.trunc(value) : undefined;
  if (typeof value === "string") {
    const text = value.trim();
    return /^[+-]?\d+$/.test(text) ? Number(text) : undefined;
  }
  return undefined;
}

// A TCP port from a number or a decimal text: 1 to 65535, else undefined.
export function portNumber(value: unknown): number | undefined {
  const n = wholeNumber(value);
  return n !== undefined && n >= 1 && n <= 65535 ? n : undefined;
}

// The first `max` characters (code units, as the portal's own cut).
export function cut(text: string, max: number): string {
  return text.length <= max ? text : text.slice(0, max);
}

// A value shown as text: texts as they are, numbers and booleans written out,
// lists and objects as their JSON; null and missing give undefined.
export function textForm(value: unknown): string | undefined {
  if (value === null || value === undefined) return undefined;
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean" || typeof value === "bigint") return String(value);
  try {
    return JSON.stringify(value);
  } catch {
    return undefined;
  }
}

// The value under a dot-separated path through nested objects.
export function valueAt(source: JsonObject, path: string): unknown {
  let current: unknown = source;
  for (const key of path.split(".")) {
    if (!isObject(current)) return undefined;
    current = current[key];
  }
  return current;
}

// Of several candidate paths, the first whose value is a non-empty list; none
// gives an empty list.
export function firstNonEmptyList(source: JsonObject, paths: readonly string[]): unknown[] {
  for (const path of paths) {
    const value = valueAt(source, path);
    if (Array.isArray(value) && value.length > 0) return value;
  }
  return [];
}
