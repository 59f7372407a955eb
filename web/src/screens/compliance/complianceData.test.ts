import { describe, expect, it } from "vitest";
import { translatorFor } from "../../i18n/translate";
import {
  complianceErrorText,
  fieldText,
  notesByMeasure,
  organizationName,
  overviewFigures,
  recordList,
} from "./complianceData";

describe("complianceErrorText", () => {
  const en = translatorFor("en");
  it.each([
    ["session_expired", "Session expired. Sign out and sign in again."],
    ["forbidden", "You do not have access to this data."],
    ["not_authenticated", "No active session. Please sign in again."],
    ["http_502", "Could not load data from the portal. Try again or sign in again."],
    ["http_404", "Could not load data from the portal. Try again or sign in again."],
    // The portal's own words and a transport failure stand as they are.
    ["organization_suspended", "organization_suspended"],
    ["request failed: error sending request for url (x): operation timed out", "request failed: error sending request for url (x): operation timed out"],
    ["HTTP_500", "HTTP_500"],
  ])("%s", (code, text) => {
    expect(complianceErrorText(code, en)).toBe(text);
  });

  it("speaks the page's language", () => {
    expect(complianceErrorText("forbidden", translatorFor("bg"))).toBe("Нямате достъп до тези данни.");
  });
});

describe("overview figures", () => {
  it.each([
    [{ overallScore: 72, measuresCompleted: 6, evidenceCoverage: 40.5 }, ["72%", "6", "40.5%"]],
    [{ overallScore: 0, measuresCompleted: 0, evidenceCoverage: 0 }, ["0%", "0", "0%"]],
    [{ overallScore: "88", measuresCompleted: "7/10" }, ["88%", "7/10", "—%"]],
    [{}, ["—%", "—", "—%"]],
    [{ overallScore: null, measuresCompleted: { n: 3 }, evidenceCoverage: "  " }, ["—%", "—", "—%"]],
    [{ overallScore: Number.NaN, measuresCompleted: true }, ["—%", "true", "—%"]],
  ])("%j", (overview, [overall, measures, evidence]) => {
    expect(overviewFigures(overview)).toEqual({ overall, measures, evidence });
  });
});

describe("reading the lists", () => {
  it("counts anything but a list as an empty one, and keeps only records", () => {
    for (const reply of [null, {}, { items: [{ id: 1 }] }, "[]", 3]) expect(recordList(reply)).toEqual([]);
    expect(recordList([{ id: 1 }, null, "x", [2], { id: 2 }])).toEqual([{ id: 1 }, { id: 2 }]);
  });

  it("keys the notes by every measure number that reads as a finite number", () => {
    const notes = notesByMeasure([
      { measureNumber: 1, notes: "policy signed" },
      { measureNumber: "2", notes: null },
      { measureNumber: 3 },
      { measureNumber: "", notes: "no number" },
      { measureNumber: null, notes: "no number" },
      { measureNumber: "four", notes: "no number" },
      { notes: "no number" },
      { measureNumber: 10, notes: 12 },
    ]);
    expect([...notes]).toEqual([
      [1, "policy signed"],
      [2, ""],
      [3, ""],
      [10, "12"],
    ]);
  });

  it("shows fields as text and a missing one as empty", () => {
    expect([fieldText("High"), fieldText(8.5), fieldText(false), fieldText(undefined), fieldText({ a: 1 })]).toEqual([
      "High",
      "8.5",
      "false",
      "",
      "",
    ]);
    expect(organizationName({ name: " Corp " })).toBe("Corp");
    expect(organizationName({})).toBeUndefined();
    expect(organizationName({ name: 7 })).toBe("7");
  });
});
