import { describe, expect, it } from "vitest";
import { installFake } from "../testing/render";
import { openExternalUrl, safeExternalUrl } from "./externalUrl";

describe("links the page opens", () => {
  const cases: [string, unknown, string | undefined][] = [
    ["https", " https://portal.corp.test/dashboard/en ", "https://portal.corp.test/dashboard/en"],
    ["https with a port and a query", "https://portal.corp.test:8443/a?b=1#c", "https://portal.corp.test:8443/a?b=1#c"],
    ["http", "http://portal.corp.test/", undefined],
    ["script", "javascript:alert(1)", undefined],
    ["a file", "file:///etc/passwd", undefined],
    ["user information", "https://admin@portal.corp.test/", undefined],
    ["a password", "https://:secret@portal.corp.test/", undefined],
    ["no URL", "portal.corp.test/dashboard", undefined],
    ["no text", 42, undefined],
    ["a text too long for a link", `https://portal.corp.test/${"a".repeat(9_000)}`, undefined],
  ];
  it.each(cases)("%s", (_what, text, kept) => {
    expect(safeExternalUrl(text)).toBe(kept);
  });

  it("opens a safe link in the browser, refuses the rest, and reports a failing opener", async () => {
    const fake = installFake();
    await expect(openExternalUrl("https://portal.corp.test/x")).resolves.toBe(true);
    await expect(openExternalUrl("http://portal.corp.test/x")).resolves.toBe(false);
    await expect(openExternalUrl("mailto:it@corp.test")).resolves.toBe(false);
    expect(fake.state.opened).toEqual(["https://portal.corp.test/x"]);
    // The opener itself failing (here: no host to ask).
    delete (window as { __orvexia?: unknown }).__orvexia;
    await expect(openExternalUrl("https://portal.corp.test/y")).resolves.toBe(false);
  });
});
