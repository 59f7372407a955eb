import { describe, expect, it } from "vitest";

// Portal data reaches the page as text and is shown as text: no component may
// hand markup to the DOM, so nothing a portal sends can become elements, links
// or script.
const sources = import.meta.glob(["../**/*.{ts,tsx}", "!../**/*.test.{ts,tsx}"], {
  query: "?raw",
  import: "default",
  eager: true,
}) as Record<string, string>;

describe("the page's sources", () => {
  it("write no markup into the DOM", () => {
    expect(Object.keys(sources).length).toBeGreaterThan(10);
    const markupSinks = /dangerouslySetInnerHTML|\.innerHTML\s*=|\.outerHTML\s*=|insertAdjacentHTML|document\.write\(|createContextualFragment/;
    const offenders = Object.entries(sources)
      .filter(([, text]) => markupSinks.test(text))
      .map(([file]) => file);
    expect(offenders).toEqual([]);
  });
});
