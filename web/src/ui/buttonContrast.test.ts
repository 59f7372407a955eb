import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import path from "node:path";

// White text on a button's own background must reach 4.5:1 (WCAG AA for
// normal-size text), in every state of the button.
const sources = import.meta.glob(["../**/*.tsx", "!../**/*.test.tsx"], {
  query: "?raw",
  import: "default",
  eager: true,
}) as Record<string, string>;

function luminance(hex: string): number {
  const channel = (i: number) => {
    const c = parseInt(hex.slice(i, i + 2), 16) / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5);
}
const contrastWithWhite = (hex: string) => 1.05 / (luminance(hex) + 0.05);

const stylesheet = readFileSync(path.join(__dirname, "../index.css"), "utf8");
const themeColour = (name: string) => stylesheet.match(new RegExp(`--color-${name}:\\s*(#[0-9a-fA-F]{6})`))?.[1];

describe("white text on the page's own button colours", () => {
  it("reads the contrast as WCAG does", () => {
    expect(contrastWithWhite("#C45C26")).toBeCloseTo(4.28, 2);
    expect(contrastWithWhite("#000000")).toBeCloseTo(21, 5);
  });

  it("reaches 4.5:1 on every background drawn behind it", () => {
    const found: [string, string, number][] = [];
    for (const [file, text] of Object.entries(sources)) {
      for (const line of text.split("\n").filter((l) => l.includes("text-white"))) {
        for (const m of line.matchAll(/bg-\[(#[0-9a-fA-F]{6})\]|bg-(orvexia-[a-z-]+)/g)) {
          const hex = m[1] ?? themeColour(m[2]);
          expect(hex, `${file}: ${m[0]}`).toBeDefined();
          found.push([file, m[0], contrastWithWhite(hex!)]);
        }
      }
    }
    expect(found.length).toBeGreaterThan(5);
    expect(found.filter(([, , ratio]) => ratio < 4.5)).toEqual([]);
  });
});
