import { describe, expect, it } from "vitest";
import { normalizeActivationCode } from "./activationCode";

describe("normalizeActivationCode", () => {
  const cases: [string, string, string | null][] = [
    ["seven symbols", "K7M2PQR", "K7M2PQR"],
    ["lower case", "k7m2pqr", "K7M2PQR"],
    ["blanks around and inside", "  k7m 2pq\tr ", "K7M2PQR"],
    ["L is accepted", "LLLL234", "LLLL234"],
    ["the digit 0", "K7M0PQR", null],
    ["the digit 1", "K7M1PQR", null],
    ["the letter O", "K7MOPQR", null],
    ["the letter I", "K7MIPQR", null],
    ["six symbols", "K7M2PQ", null],
    ["eight symbols", "K7M2PQRS", null],
    ["punctuation", "K7M-PQR", null],
    ["a letter with a diacritic", "K7M2PQÉ", null],
    ["empty", "   ", null],
  ];
  it.each(cases)("%s", (_what, text, code) => {
    expect(normalizeActivationCode(text)).toBe(code);
  });
});
