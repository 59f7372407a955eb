// Whether a fresh poll answer reads the same as the value already shown: the
// same JSON-like data apart from `checkedAt`, the moment of the read, which no
// screen shows. The portal's polls and the live feed answer the same most of
// the time, and a new object for an unchanged answer would render every screen
// that reads it again.
export function samePortalReading(shown: unknown, fresh: unknown): boolean {
  if (!isRecord(shown) || !isRecord(fresh)) return sameValue(shown, fresh);
  const keys = Object.keys(fresh).filter((key) => key !== "checkedAt");
  if (Object.keys(shown).filter((key) => key !== "checkedAt").length !== keys.length) return false;
  return keys.every((key) => Object.hasOwn(shown, key) && sameValue(shown[key], fresh[key]));
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function sameValue(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameValue(a[i], b[i])) return false;
    return true;
  }
  if (!isRecord(a) || !isRecord(b)) return false;
  const keys = Object.keys(b);
  if (Object.keys(a).length !== keys.length) return false;
  return keys.every((key) => Object.hasOwn(a, key) && sameValue(a[key], b[key]));
}
