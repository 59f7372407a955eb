import { describe, expect, it } from "vitest";
import { finiteOrZero } from "./summaryFigures";

describe("finiteOrZero", () => {
  it.each([
    [3, 3],
    [0.5, 0.5],
    [-2, -2],
    ["7", 0],
    [null, 0],
    [undefined, 0],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
    [{}, 0],
  ])("%o counts %o", (value, expected) => {
    expect(finiteOrZero(value)).toBe(expected);
  });
});
