import { describe, expect, it } from "vitest";
import { pathId, portalApiBase, portalEndpoints, portalEnrollUrl, portalWebOrigin, riskFormUrl } from "./endpoints";

const bare = "orvexia-portal.example";

describe("the portal's addresses from the enrol endpoint", () => {
  // The enrol URL itself, the API base and the web origin. The enrol URL is
  // sent as configured unless its host is the bare domain.
  const cases: [string, string, string, string, string][] = [
    ["the built-in endpoint", "https://www.orvexia-portal.example/api/agent/enroll", "https://www.orvexia-portal.example/api/agent/enroll", "https://www.orvexia-portal.example/api", "https://www.orvexia-portal.example"],
    ["the bare domain gets its www form", "https://orvexia-portal.example/api/agent/enroll", "https://www.orvexia-portal.example/api/agent/enroll", "https://www.orvexia-portal.example/api", "https://www.orvexia-portal.example"],
    ["the bare domain in capitals, with a port and a query", "https://ORVEXIA-PORTAL.example:8443/api/agent/enroll?v=2", "https://www.orvexia-portal.example:8443/api/agent/enroll?v=2", "https://www.orvexia-portal.example:8443/api", "https://www.orvexia-portal.example:8443"],
    ["another subdomain is left alone", "https://eu.orvexia-portal.example/api/agent/enroll", "https://eu.orvexia-portal.example/api/agent/enroll", "https://eu.orvexia-portal.example/api", "https://eu.orvexia-portal.example"],
    ["a path of its own", "https://portal.corp.test:8443/security/api/agent/enroll/", "https://portal.corp.test:8443/security/api/agent/enroll/", "https://portal.corp.test:8443/security/api", "https://portal.corp.test:8443"],
    ["the final path in any case", "https://portal.corp.test/v2/AGENT/Enroll", "https://portal.corp.test/v2/AGENT/Enroll", "https://portal.corp.test/v2", "https://portal.corp.test"],
    ["no path at all", "https://portal.corp.test", "https://portal.corp.test", "https://portal.corp.test/api", "https://portal.corp.test"],
    ["only the enrol path", "https://portal.corp.test/agent/enroll", "https://portal.corp.test/agent/enroll", "https://portal.corp.test/api", "https://portal.corp.test"],
    ["query and fragment are not part of it", "https://portal.corp.test/api/agent/enroll?x=1#y", "https://portal.corp.test/api/agent/enroll?x=1#y", "https://portal.corp.test/api", "https://portal.corp.test"],
    ["an unparsable URL is cut as text", "portal.corp.test/api/agent/enroll/", "portal.corp.test/api/agent/enroll/", "portal.corp.test/api", "portal.corp.test"],
    ["an unparsable URL without the path stays", "not a url//", "not a url//", "not a url", "not a url"],
    ["nothing left gives the URL itself", "/agent/enroll", "/agent/enroll", "/agent/enroll", "/agent/enroll"],
  ];
  it.each(cases)("%s", (_what, enrollUrl, sentTo, apiBase, webOrigin) => {
    expect(portalEnrollUrl(enrollUrl, bare)).toBe(sentTo);
    expect(portalApiBase(enrollUrl, bare)).toBe(apiBase);
    expect(portalWebOrigin(enrollUrl, bare)).toBe(webOrigin);
  });
});

describe("the paths below the API base", () => {
  const api = "https://www.orvexia-portal.example/api";

  it("keeps each id inside its own path segment", () => {
    expect(portalEndpoints.stats(" a/b ")).toBe(`${api}/agent/a%2Fb/stats`);
    expect(portalEndpoints.device("?x")).toBe(`${api}/agent/device/%3Fx`);
    expect(portalEndpoints.summary("%2e")).toBe(`${api}/agent/%252e/summary`);
    expect(portalEndpoints.nis2Summary("dev 1#")).toBe(`${api}/agent/dev%201%23/nis2-summary`);
    expect(portalEndpoints.nis2Deadlines("dev-1")).toBe(`${api}/agent/dev-1/nis2-deadlines`);
    // Parsed the way the native client parses it: the id stays one segment.
    expect(new URL(portalEndpoints.stats("a/../b")).pathname).toBe("/api/agent/a%2F..%2Fb/stats");
    expect(pathId("  ключ  ")).toBe("%D0%BA%D0%BB%D1%8E%D1%87");
  });

  it("names the fixed routes", () => {
    expect(portalEndpoints.sync()).toBe(`${api}/agent/sync`);
    expect(portalEndpoints.unregister()).toBe(`${api}/agent/unregister`);
    expect(portalEndpoints.wazuhAgentConfig()).toBe(`${api}/agent/wazuh-agent-config`);
    expect(portalEndpoints.appRelease()).toBe(`${api}/agent/app-release`);
    expect(portalEndpoints.enroll()).toBe(`${api}/agent/enroll`);
  });

  const logs: [string, number | undefined, number | undefined, string][] = [
    ["no limit", undefined, undefined, "limit=15000"],
    ["limit 0 asks for 1", 0, undefined, "limit=1"],
    ["a negative limit asks for 1", -5, undefined, "limit=1"],
    ["limit 60,000 asks for 50,000", 60_000, undefined, "limit=50000"],
    ["a fractional limit is truncated", 120.9, undefined, "limit=120"],
    ["a limit that is not finite is the default", Number.NaN, undefined, "limit=15000"],
    ["hours 0.5 carry 1", 100, 0.5, "limit=100&hours=1"],
    ["hours 48.7 carry 48", 100, 48.7, "limit=100&hours=48"],
    ["hours that are not finite are left out", 100, Number.POSITIVE_INFINITY, "limit=100"],
  ];
  it.each(logs)("logs: %s", (_what, limit, hours, query) => {
    expect(portalEndpoints.logs("dev-1", limit, hours)).toBe(`${api}/agent/dev-1/logs?${query}`);
  });

  it("links the portal's risk form in the page's language", () => {
    expect(riskFormUrl("en", " 17/a ")).toBe("https://www.orvexia-portal.example/dashboard/en/risks/new?alertId=17%2Fa");
    expect(riskFormUrl("bg", "x")).toBe("https://www.orvexia-portal.example/dashboard/bg/risks/new?alertId=x");
  });
});
