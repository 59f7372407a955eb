// Where the portal is: the API base and the web origin derived from the enrol
// endpoint, and every path the page calls below them.
import type { Language } from "../i18n/translate";
import { k_built_in_enroll_url, k_portal_bare_host } from "./builtInPortal";

// The portal's bare domain answers only as its www form, so the enrol URL and
// every origin derived from it get the www label when they name the bare host.
function withWwwHost(url: URL, bareHost: string): URL {
  if (bareHost !== "" && url.hostname === bareHost.toLowerCase()) url.hostname = `www.${url.hostname}`;
  return url;
}

function parseUrl(text: string): URL | undefined {
  try {
    return new URL(text);
  } catch {
    return undefined;
  }
}

const trailingSlashes = /\/+$/;

// The enrol URL as the enrolment request uses it: as configured, but on the
// www form of the bare domain.
export function portalEnrollUrl(enrollUrl: string = k_built_in_enroll_url, bareHost: string = k_portal_bare_host): string {
  const url = parseUrl(enrollUrl);
  if (!url || bareHost === "" || url.hostname !== bareHost.toLowerCase()) return enrollUrl;
  return withWwwHost(url, bareHost).href;
}

// The enrol URL's origin and path, without trailing slashes and without a final
// "/agent/enroll"; "/api" when no path is left.
export function portalApiBase(enrollUrl: string = k_built_in_enroll_url, bareHost: string = k_portal_bare_host): string {
  const url = parseUrl(enrollUrl);
  if (!url) {
    const base = enrollUrl.replace(/\/agent\/enroll\/?$/i, "").replace(trailingSlashes, "");
    return base === "" ? enrollUrl : base;
  }
  withWwwHost(url, bareHost);
  let path = url.pathname.replace(trailingSlashes, "").replace(/\/agent\/enroll$/i, "");
  if (path === "") path = "/api";
  return (url.origin + path).replace(trailingSlashes, "");
}

// The enrol URL's origin alone: where the portal's own web pages are.
export function portalWebOrigin(enrollUrl: string = k_built_in_enroll_url, bareHost: string = k_portal_bare_host): string {
  const url = parseUrl(enrollUrl);
  if (!url) return enrollUrl.replace(/\/api\/agent\/enroll\/?$/i, "").replace(trailingSlashes, "");
  return withWwwHost(url, bareHost).origin;
}

// An id as one path segment: trimmed and percent-encoded, so "a/b" or "?x"
// stay inside their segment.
export function pathId(id: string): string {
  return encodeURIComponent(id.trim());
}

export const k_logs_default_limit = 15_000;
const k_logs_max_limit = 50_000;

export const portalEndpoints = {
  enroll: (): string => portalEnrollUrl(),
  sync: (): string => `${portalApiBase()}/agent/sync`,
  unregister: (): string => `${portalApiBase()}/agent/unregister`,
  device: (id: string): string => `${portalApiBase()}/agent/device/${pathId(id)}`,
  wazuhAgentConfig: (): string => `${portalApiBase()}/agent/wazuh-agent-config`,
  stats: (id: string): string => `${portalApiBase()}/agent/${pathId(id)}/stats`,
  summary: (id: string): string => `${portalApiBase()}/agent/${pathId(id)}/summary`,
  nis2Summary: (id: string): string => `${portalApiBase()}/agent/${pathId(id)}/nis2-summary`,
  nis2Deadlines: (id: string): string => `${portalApiBase()}/agent/${pathId(id)}/nis2-deadlines`,
  // The limit is a whole number from 1 to 50,000 (15,000 when none is given);
  // hours, when given and finite, a whole number of at least 1.
  logs: (id: string, limit?: number, hours?: number): string => {
    const n =
      limit === undefined || !Number.isFinite(limit)
        ? k_logs_default_limit
        : Math.min(k_logs_max_limit, Math.max(1, Math.trunc(limit)));
    const query = hours !== undefined && Number.isFinite(hours) ? `&hours=${Math.max(1, Math.trunc(hours))}` : "";
    return `${portalApiBase()}/agent/${pathId(id)}/logs?limit=${n}${query}`;
  },
  appRelease: (): string => `${portalApiBase()}/agent/app-release`,
  tickets: (deviceId: string): string => `${portalApiBase()}/agent/tickets?deviceId=${encodeURIComponent(deviceId)}`,
  ticket: (ticketId: string): string => `${portalApiBase()}/agent/tickets/${encodeURIComponent(ticketId)}`,
  createTicket: (): string => `${portalApiBase()}/agent/tickets`,
};

// A page of the portal's web dashboard, in the page's language.
export function portalDashboardUrl(language: Language, target: string): string {
  const origin = portalWebOrigin().replace(trailingSlashes, "");
  return `${origin}/dashboard/${language === "en" ? "en" : "bg"}/${target.replace(/^\/+/, "")}`;
}

// The portal's form for a new risk, pre-filled with a signal.
export function riskFormUrl(language: Language, alertId: string): string {
  return portalDashboardUrl(language, `risks/new?alertId=${pathId(alertId)}`);
}
