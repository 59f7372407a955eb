import { describe, expect, it } from "vitest";
import { transportError } from "../testing/fakeNative";
import { classifySyncError, isTransientPortalError, syncErrorUserText } from "./syncErrors";

const url = "https://www.orvexia-portal.example/api/agent/sync";

describe("the kind of a sync error", () => {
  const cases: [string, string, string, boolean][] = [
    ["no token", "no_token", "no_token", false],
    ["a native time-out", transportError("timeout", url), "timeout", true],
    ["a deadline", "Deadline Exceeded", "timeout", false],
    ["a refused connection, plain", "connection refused", "connection_refused", false],
    ["a refused connection, econn", "ECONNREFUSED 127.0.0.1:443", "connection_refused", true],
    ["a reset while reading", transportError("reset", url), "connection_reset", true],
    ["a broken pipe", "Broken pipe", "connection_reset", true],
    ["an unexpected end", "unexpected EOF during handshake", "connection_reset", true],
    ["a name that does not resolve", "getaddrinfo ENOTFOUND portal.corp.test", "dns", false],
    // The native client's own words name no resolver: only its sending marker counts.
    ["the native client's unresolved host", transportError("dns", url), "offline", true],
    ["a certificate problem", transportError("tls", url), "tls", true],
    ["a handshake", "handshake failure", "tls", false],
    ["an offline page", "Failed to fetch", "offline", true],
    ["only the sending marker", "request failed: error sending request for url (x)", "offline", true],
    ["the refused connection of the native client", transportError("refused", url), "offline", true],
    ["anything else", "sync_agent: the answer is not a portal reply", "generic", false],
    ["the interrupted sentence", "Connection to the portal was interrupted. Please try again shortly.", "generic", true],
  ];
  it.each(cases)("%s", (_what, text, kind, transient) => {
    expect(classifySyncError(text)).toBe(kind);
    expect(isTransientPortalError(text)).toBe(transient);
  });

  it("words a failed call for the user by its kind", () => {
    expect(syncErrorUserText("no_token", "no_token")).toBe("Not enrolled — no device token.");
    for (const kind of ["timeout", "connection_refused", "connection_reset", "dns", "tls", "offline"] as const) {
      expect(syncErrorUserText(kind, "raw")).toBe("Connection to the portal was interrupted. Please try again shortly.");
    }
    expect(syncErrorUserText("generic", "raw text")).toBe("raw text");
  });
});
