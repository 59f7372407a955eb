import { describe, expect, it, vi } from "vitest";
import { checkPortalRelease, compareVersions, readAppRelease } from "./appRelease";

describe("compareVersions", () => {
  const cases: [string, string, number][] = [
    ["1.0.1", "1.0.0", 1],
    ["1.0.0", "1.0.0", 0],
    ["1.1", "1.0.9", 1],
    ["1.0", "1.0.0", 0],
    ["1.0.0.1", "1.0.0", 1],
    ["1.10.0", "1.9.0", 1],
    [" 2.0.0 ", "2.0.0", 0],
    // An empty suffix sorts first: the same numbers with a suffix are newer.
    ["1.0.1-rc", "1.0.1", 1],
    ["1.0.0-beta", "1.0.0", 1],
    ["1.0.0-hotfix1", "1.0.0", 1],
    ["1.0.1-rc", "1.0.0", 1],
    ["1.0.0-beta", "1.0.0-alpha", 1],
    ["1.0.0-RC", "1.0.0-rc", 0],
    ["release", "0.0.1", -1],
    ["", "0", 0],
  ];
  it.each(cases)("%s against %s", (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
    expect(Math.sign(compareVersions(b, a))).toBe(-sign || 0);
  });
});

describe("the release record", () => {
  it("keeps only https links without user information", () => {
    expect(
      readAppRelease({
        latestVersion: " 1.2.0 ",
        windowsUrl: " https://downloads.corp.test/orvexia-1.2.0.msi ",
        macOsArm64Url: "javascript:alert(1)",
        macOsX64Url: "http://downloads.corp.test/mac.pkg",
        portalHomeUrl: "https://user:pw@portal.corp.test/",
      }),
    ).toEqual({ latestVersion: "1.2.0", windowsUrl: "https://downloads.corp.test/orvexia-1.2.0.msi" });
    expect(readAppRelease({ latestVersion: "1.2.0", windowsUrl: "file:///C:/x.exe", portalHomeUrl: 7 })).toEqual({
      latestVersion: "1.2.0",
    });
  });
});

describe("checking the portal's release", () => {
  const answer = (status: number, body: string) => vi.fn(async () => new Response(body, { status }));

  const cases: [string, () => ReturnType<typeof vi.fn>, object][] = [
    ["a newer release", () => answer(200, '{"latestVersion":"1.0.1"}'), { ok: true, latestVersion: "1.0.1", hasNewer: true }],
    ["the same release", () => answer(200, '{"latestVersion":"1.0.0"}'), { ok: true, hasNewer: false }],
    ["a suffixed release of the next", () => answer(200, '{"latestVersion":"1.0.1-rc.1"}'), { ok: true, hasNewer: true }],
    ["a suffixed release of this one", () => answer(200, '{"latestVersion":"1.0.0-hotfix1"}'), { ok: true, hasNewer: true }],
    ["a status outside 2xx", () => answer(503, '{"latestVersion":"9.0.0"}'), { ok: false, reason: "bad_response" }],
    ["a body that is no JSON", () => answer(200, "<html>"), { ok: false, reason: "bad_response" }],
    ["a list", () => answer(200, "[]"), { ok: false, reason: "missing_version" }],
    ["a blank version", () => answer(200, '{"latestVersion":"  "}'), { ok: false, reason: "missing_version" }],
    ["a failed request", () => vi.fn(async () => Promise.reject(new TypeError("Failed to fetch"))), { ok: false, reason: "network" }],
  ];
  it.each(cases)("%s", async (_what, make, expected) => {
    const request = make();
    await expect(checkPortalRelease("1.0.0", request as unknown as typeof fetch)).resolves.toMatchObject({
      currentVersion: "1.0.0",
      ...expected,
    });
    expect(request).toHaveBeenCalledWith("https://www.orvexia-portal.example/api/agent/app-release", {
      method: "GET",
      credentials: "omit",
    });
  });
});
