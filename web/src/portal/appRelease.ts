// The newest release the portal lists, compared with the running version.
import { portalEndpoints } from "./endpoints";
import { safeExternalUrl } from "./externalUrl";
import { isObject, parseJson, trimmedText } from "./replyFields";

export const k_app_version = "1.0.0";
export const k_release_check_period_ms = 86_400_000;

export interface AppRelease {
  latestVersion: string;
  windowsUrl?: string;
  macOsArm64Url?: string;
  macOsX64Url?: string;
  portalHomeUrl?: string;
}

export type ReleaseCheck =
  | { ok: true; currentVersion: string; latestVersion: string; hasNewer: boolean; release: AppRelease }
  | { ok: false; currentVersion: string; reason: "bad_response" | "missing_version" | "network" };

const k_link_fields = ["windowsUrl", "macOsArm64Url", "macOsX64Url", "portalHomeUrl"] as const;

// A release record: a usable latest version, and only the links that are safe
// to offer.
export function readAppRelease(value: unknown): AppRelease | undefined {
  if (!isObject(value)) return undefined;
  const latestVersion = trimmedText(value.latestVersion);
  if (latestVersion === undefined) return undefined;
  const release: AppRelease = { latestVersion };
  for (const field of k_link_fields) {
    const url = safeExternalUrl(value[field]);
    if (url !== undefined) release[field] = url;
  }
  return release;
}

// Leading numeric groups ("1.0.0.1"), then the rest as a suffix.
function splitVersion(version: string): { numbers: number[]; suffix: string } {
  const text = version.trim().toLowerCase();
  const numeric = /^\d+(?:\.\d+)*/.exec(text);
  if (!numeric) return { numbers: [0], suffix: text };
  return { numbers: numeric[0].split(".").map(Number), suffix: text.slice(numeric[0].length).trim() };
}

// Negative, 0 or positive as a is older than, the same as, or newer than b.
// With equal numbers the suffixes decide by character codes, an empty one
// first: a suffixed build ("-hotfix1", and so "-beta" too) counts as newer than
// the same numbers without one, so that the portal can announce a fix release
// of the running version.
export function compareVersions(a: string, b: string): number {
  const left = splitVersion(a);
  const right = splitVersion(b);
  const groups = Math.max(left.numbers.length, right.numbers.length);
  for (let i = 0; i < groups; i++) {
    const difference = (left.numbers[i] ?? 0) - (right.numbers[i] ?? 0);
    if (difference !== 0) return difference < 0 ? -1 : 1;
  }
  if (left.suffix === right.suffix) return 0;
  if (left.suffix === "") return -1;
  if (right.suffix === "") return 1;
  return left.suffix < right.suffix ? -1 : 1;
}

// The page's own unsigned request (no device headers); the portal allows the
// page's origin for this one route.
export async function checkPortalRelease(
  currentVersion: string,
  request: typeof fetch = (input, init) => fetch(input, init),
): Promise<ReleaseCheck> {
  let status: number;
  let body: string;
  try {
    const response = await request(portalEndpoints.appRelease(), { method: "GET", credentials: "omit" });
    status = response.status;
    body = await response.text();
  } catch {
    return { ok: false, currentVersion, reason: "network" };
  }
  const parsed = status >= 200 && status <= 299 ? parseJson(body) : undefined;
  if (parsed === undefined) return { ok: false, currentVersion, reason: "bad_response" };
  const release = readAppRelease(parsed);
  if (!release) return { ok: false, currentVersion, reason: "missing_version" };
  return {
    ok: true,
    currentVersion,
    latestVersion: release.latestVersion,
    hasNewer: compareVersions(release.latestVersion, currentVersion) > 0,
    release,
  };
}
