import { describe, expect, it } from "vitest";
import { portalReply, transportError, type PortalRequest } from "../testing/fakeNative";
import { installFake } from "../testing/render";
import { seedStorage } from "../testing/storage";
import { clientApiErrorCode, clientApiRequest, clientApiUrl, type ClientApiResult } from "./clientApi";
import { k_manager_session_meta_key, managerApiCall, managerLogin, managerLogout, restoreManagerSession } from "./managerSession";

const api = "https://www.orvexia-portal.example/api";
const user = { id: "u1", email: "manager@corp.example", name: "M" };
const organization = { id: 42, name: "Corp" };
const meta = JSON.stringify({ user, organization });

const failure = (p: Promise<unknown>) =>
  p.then(
    () => "resolved",
    (e: unknown) => (e instanceof Error ? e.message : String(e)),
  );

describe("client API requests", () => {
  it("builds the client path under the API base, with or without a leading slash", () => {
    expect(clientApiUrl("/nis2-measures")).toBe(`${api}/client/nis2-measures`);
    expect(clientApiUrl("incidents")).toBe(`${api}/client/incidents`);
  });

  it("sends the method upper-cased, the body as JSON text, and reads the reply", async () => {
    const fake = installFake({ portal: () => portalReply(200, ' {"ok":true} ') });
    const result = await clientApiRequest(`${api}/client/x`, { method: "post", body: { measureNumber: 3 } });
    expect(fake.callsOf("portal_http_client_api")[0]).toEqual({
      url: `${api}/client/x`,
      method: "POST",
      body: '{"measureNumber":3}',
      managerToken: null,
    });
    expect(result).toEqual({ status: 200, text: ' {"ok":true} ', json: { ok: true } });
  });

  const bodies: [string, string, unknown][] = [
    ["an empty body", "  ", null],
    ["a body that is not JSON", "<html>", null],
    ["a JSON list", "[1]", [1]],
  ];
  it.each(bodies)("reads %s", async (_what, body, json) => {
    installFake({ portal: () => portalReply(502, body) });
    expect((await clientApiRequest(`${api}/client/x`)).json).toEqual(json);
  });

  it("names the empty token when authentication is skipped, so no kept token travels", async () => {
    const fake = installFake({ state: { managerToken: "kept" }, portal: () => portalReply(200, "{}") });
    await clientApiRequest(`${api}/client/x`, { skipManagerAuth: true, managerToken: "ignored" });
    expect(fake.callsOf("portal_http_client_api")[0].managerToken).toBe("");
    expect(fake.portalRequests[0].headers.Authorization).toBeUndefined();
  });

  it("rejects with the command's text when no reply came", async () => {
    installFake({ portal: (r) => Promise.reject(transportError("timeout", r.url)) });
    expect(await failure(clientApiRequest(`${api}/client/x`))).toMatch(/^request failed: .*timed out/);
  });

  const codes: [string, ClientApiResult, string][] = [
    ["the portal's error text", { status: 403, text: "", json: { error: " no_rights ", message: "m" } }, "no_rights"],
    ["the message when no error", { status: 403, text: "", json: { error: " ", message: " Forbidden here " } }, "Forbidden here"],
    ["401 without a text", { status: 401, text: "", json: { ok: false } }, "session_expired"],
    ["403 without a text", { status: 403, text: "", json: null }, "forbidden"],
    ["500 with an empty body", { status: 500, text: "", json: null }, "http_500"],
    ["an error that is no text", { status: 502, text: "", json: { error: 7 } }, "http_502"],
  ];
  it.each(codes)("error code: %s", (_what, result, code) => {
    expect(clientApiErrorCode(result)).toBe(code);
  });
});

describe("signing in", () => {
  const login: [string, number, unknown, string][] = [
    ["status 201 is a failure", 201, { token: "t", user, organization }, "login_failed"],
    ["an empty token", 200, { token: "  ", user, organization }, "login_failed"],
    ["no token", 200, { user, organization }, "login_failed"],
    ["MFA asked for", 401, { error: "mfa_required" }, "mfa_required"],
    ["wrong password", 401, { error: "invalid_credentials" }, "invalid_credentials"],
    ["a body that is not an object", 200, ["t"], "login_failed"],
    ["an error that is no text", 500, { error: { code: 1 } }, "login_failed"],
  ];
  it.each(login)("fails: %s", async (_what, status, body, code) => {
    const fake = installFake({ portal: () => portalReply(status, body) });
    expect(await failure(managerLogin("m@corp", "pw"))).toBe(code);
    expect(fake.state.managerToken).toBeNull();
    expect(window.localStorage.getItem(k_manager_session_meta_key)).toBeNull();
  });

  it("signs in without any kept token, stores the new one natively and the description locally", async () => {
    let sent: PortalRequest | undefined;
    const fake = installFake({
      state: { managerToken: "old-token" },
      portal: (r) => {
        sent = r;
        return portalReply(200, { token: " new-token ", user, organization, extra: 1 });
      },
    });
    const session = await managerLogin("  Manager@Corp.example ", " pass word ");
    expect(sent?.url).toBe(`${api}/client/desktop-auth/login`);
    expect(sent?.method).toBe("POST");
    expect(JSON.parse(sent!.body!)).toEqual({ email: "Manager@Corp.example", password: " pass word " });
    expect(sent?.headers.Authorization).toBeUndefined();
    expect(fake.callsOf("portal_http_client_api")[0].managerToken).toBe("");
    expect(session).toEqual({ token: "new-token", user, organization });
    expect(fake.state.managerToken).toBe("new-token");
    expect(JSON.parse(window.localStorage.getItem(k_manager_session_meta_key)!)).toEqual({ user, organization });
  });

  it("signs in from a reply without user and organization, with empty ones", async () => {
    installFake({ portal: () => portalReply(200, { token: "t" }) });
    expect(await managerLogin("m", "p")).toEqual({ token: "t", user: {}, organization: {} });
  });
});

describe("restoring and ending the session", () => {
  const restores: [string, string | null, string | null, boolean][] = [
    ["token and description", "tok", meta, true],
    ["no token", null, meta, false],
    ["no description", "tok", null, false],
    ["a description that does not parse", "tok", "{user:", false],
    ["a user without e-mail", "tok", JSON.stringify({ user: { id: 1 }, organization }), false],
    ["an organisation without id", "tok", JSON.stringify({ user, organization: { name: "Corp" } }), false],
  ];
  it.each(restores)("restore with %s", async (_what, token, stored, restored) => {
    if (stored !== null) seedStorage({ [k_manager_session_meta_key]: stored });
    const fake = installFake({ state: { managerToken: token } });
    expect(await restoreManagerSession()).toEqual(restored ? { token: "tok", user, organization } : null);
    expect(fake.portalRequests).toEqual([]);
    // A description that does not restore leaves the token where it is.
    expect(fake.state.managerToken).toBe(token);
  });

  it("restores nothing when the token file cannot be read", async () => {
    seedStorage({ [k_manager_session_meta_key]: meta });
    installFake({ overrides: { read_manager_session_token: () => { throw "unprotect failed"; } } });
    expect(await restoreManagerSession()).toBeNull();
  });

  it("signs out at the portal with the kept token, then deletes token and description", async () => {
    seedStorage({ [k_manager_session_meta_key]: meta });
    const fake = installFake({ state: { managerToken: "tok" }, portal: () => portalReply(200, { ok: true }) });
    await managerLogout();
    expect(fake.portalRequests.map((r) => [r.method, r.url, r.headers.Authorization])).toEqual([
      ["POST", `${api}/client/desktop-auth/logout`, "Bearer tok"],
    ]);
    expect(fake.callsOf("store_manager_session_token")).toEqual([{ token: null }]);
    expect(fake.state.managerToken).toBeNull();
    expect(window.localStorage.getItem(k_manager_session_meta_key)).toBeNull();
  });

  it("signs out even when the portal cannot be reached, and asks nothing without a token", async () => {
    seedStorage({ [k_manager_session_meta_key]: meta });
    const fake = installFake({ state: { managerToken: "tok" }, portal: (r) => Promise.reject(transportError("dns", r.url)) });
    await managerLogout();
    expect(fake.state.managerToken).toBeNull();
    expect(window.localStorage.getItem(k_manager_session_meta_key)).toBeNull();
    await managerLogout();
    expect(fake.portalRequests).toHaveLength(1);
  });

  it("fails the sign-out when the token cannot be deleted, and keeps the description", async () => {
    seedStorage({ [k_manager_session_meta_key]: meta });
    installFake({
      state: { managerToken: "tok" },
      portal: () => portalReply(200, "{}"),
      overrides: { store_manager_session_token: () => { throw "write failed"; } },
    });
    expect(await failure(managerLogout())).toBe("write failed");
    expect(window.localStorage.getItem(k_manager_session_meta_key)).toBe(meta);
  });
});

describe("manager requests", () => {
  it("fail with not_authenticated and send nothing while signed out", async () => {
    const fake = installFake({ state: { managerToken: "tok" } });
    expect(await failure(managerApiCall("/incidents"))).toBe("not_authenticated");
    expect(fake.portalRequests).toEqual([]);
  });

  it("carry the kept session's token, or the one given", async () => {
    seedStorage({ [k_manager_session_meta_key]: meta });
    const fake = installFake({ state: { managerToken: "tok" }, portal: () => portalReply(200, "[]") });
    expect((await managerApiCall("nis2-measures")).json).toEqual([]);
    await managerApiCall("/nis2-measures", { method: "post", body: { measureNumber: 1, notes: "n" }, token: " other " });
    expect(fake.callsOf("portal_http_client_api").map((a) => [a.url, a.method, a.managerToken])).toEqual([
      [`${api}/client/nis2-measures`, "GET", "tok"],
      [`${api}/client/nis2-measures`, "POST", "other"],
    ]);
  });
});
