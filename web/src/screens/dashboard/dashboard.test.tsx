import { fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { translatorFor } from "../../i18n/translate";
import type { Nis2SummaryState, SecuritySummaryState } from "../../portal/summaryPolls";
import { renderWithAgent } from "../../testing/agentValue";
import { DashboardPage } from "./DashboardPage";
import { SecuritySummaryWidgets } from "./SecuritySummaryWidgets";

const en = { language: "en" as const, t: translatorFor("en") };

const summary = (bySeverity: Record<string, unknown>, totals: Record<string, unknown> = {}): SecuritySummaryState =>
  ({
    status: "ok",
    checkedAt: 0,
    wazuhAgentLinked: true,
    vulnerabilities: { bySeverity },
    compliance: { totals },
  }) as SecuritySummaryState;

// What a card shows: its tone, the trailing figure and the tile counts.
function card(testId: string) {
  const el = screen.getByTestId(testId);
  const figure = el.querySelector(".tabular-nums.text-2xl")?.textContent;
  const tiles = [...el.querySelectorAll(".grid > div")].map((tile) => tile.lastElementChild?.textContent);
  return { el, tone: el.dataset.tone, figure, tiles };
}

describe("the vulnerabilities card", () => {
  it.each([
    { name: "critical findings", by: { critical: 1, high: 0, medium: 4, low: 2 }, tone: "red", figure: "7", tiles: ["1", "0", "4", "2"] },
    { name: "high alone", by: { high: 2 }, tone: "red", figure: "2", tiles: ["0", "2", "0", "0"] },
    { name: "medium, no critical or high", by: { medium: 3, low: 1 }, tone: "amber", figure: "4", tiles: ["0", "0", "3", "1"] },
    { name: "low findings alone stay green", by: { critical: 0, high: 0, medium: 0, low: 12 }, tone: "emerald", figure: "12", tiles: ["0", "0", "0", "12"] },
    { name: "text, null and missing counts", by: { critical: "5", high: null, low: 2 }, tone: "emerald", figure: "2", tiles: ["0", "0", "0", "2"] },
    { name: "capitalised and other keys are not read here", by: { Critical: 3, informational: 9 }, tone: "emerald", figure: "0", tiles: ["0", "0", "0", "0"] },
  ])("$name", ({ by, tone, figure, tiles }) => {
    renderWithAgent(<SecuritySummaryWidgets openDetail={() => {}} />, { securitySummary: summary(by) }, en);
    expect(card("summary-card-vuln")).toMatchObject({ tone, figure, tiles });
  });

  it("labels its tiles short with the long label as tooltip, and opens the vulnerability view", () => {
    const openDetail = vi.fn();
    renderWithAgent(<SecuritySummaryWidgets openDetail={openDetail} />, { securitySummary: summary({ critical: 1 }) }, en);
    const button = screen.getByRole("button", { name: "Vulnerabilities. Details and portal data" });
    expect(within(button).getByText("Crit.").getAttribute("title")).toBe("Critical");
    expect(within(button).getByText("Med.").getAttribute("title")).toBe("Medium");
    fireEvent.click(button);
    expect(openDetail).toHaveBeenCalledWith("vuln");
  });
});

describe("the compliance card", () => {
  it.each([
    { totals: { pass: 10, fail: 0, invalid: 3, total: 20 }, tone: "emerald", figure: "20", tiles: ["10", "0", "3"] },
    { totals: { pass: 5, fail: 2, invalid: 0, total: 7 }, tone: "amber", figure: "7", tiles: ["5", "2", "0"] },
    { totals: { pass: "8", fail: null, total: Number.NaN }, tone: "emerald", figure: "0", tiles: ["0", "0", "0"] },
  ])("totals $totals: figure $figure, tone $tone", ({ totals, tone, figure, tiles }) => {
    const openDetail = vi.fn();
    renderWithAgent(<SecuritySummaryWidgets openDetail={openDetail} />, { securitySummary: summary({}, totals) }, en);
    expect(card("summary-card-sca")).toMatchObject({ tone, figure, tiles });
    fireEvent.click(screen.getByRole("button", { name: "Compliance (SCA). Details and portal data" }));
    expect(openDetail).toHaveBeenCalledWith("sca");
  });
});

describe("the security part while the summary is not ready", () => {
  it.each([
    { state: { status: "loading" } as SecuritySummaryState, text: "Loading vulnerability and compliance checks…" },
    { state: { status: "idle" } as SecuritySummaryState, text: "Loading vulnerability and compliance checks…" },
    { state: { status: "error", message: "HTTP 502" } as SecuritySummaryState, text: "HTTP 502" },
  ])("$state.status: one panel, no cards to open, and the NIS2 card below it", ({ state, text }) => {
    const openDetail = vi.fn();
    renderWithAgent(
      <SecuritySummaryWidgets openDetail={openDetail} />,
      { securitySummary: state, nis2Summary: { status: "ok", checkedAt: 0, overallScore: 50, measureCount: 3 } },
      en,
    );
    const panel = screen.getByTestId("summary-card-security");
    expect(panel.textContent).toBe(`Security summary${text}`);
    expect(screen.queryByTestId("summary-card-vuln")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "NIS2 (organization). Details and portal data" }));
    expect(openDetail).toHaveBeenCalledWith("nis2");
    expect(screen.getByRole("group", { name: "Security summary" })).toBeTruthy();
  });
});

describe("the NIS2 card", () => {
  const hint = translatorFor("en")("nis2.portalHint");
  it.each([
    { state: { status: "ok", checkedAt: 0, overallScore: 72.5, measureCount: 12 }, tone: "sky", figure: "73%", text: "12 measures in summary", opens: true },
    { state: { status: "ok", checkedAt: 0, overallScore: 72.4, measureCount: 1 }, tone: "sky", figure: "72%", text: "1 measures in summary", opens: true },
    { state: { status: "unavailable", message: "   " }, tone: "neutral", figure: undefined, text: hint, opens: true },
    { state: { status: "unavailable", message: "NIS2 module not licensed" }, tone: "neutral", figure: undefined, text: "NIS2 module not licensed", opens: true },
    { state: { status: "loading" }, tone: "neutral", figure: undefined, text: "Loading NIS2 summary from portal…", opens: false },
    { state: { status: "idle" }, tone: "neutral", figure: undefined, text: "Loading NIS2 summary from portal…", opens: false },
  ])("$state.status $figure: $text", ({ state, tone, figure, text, opens }) => {
    renderWithAgent(<SecuritySummaryWidgets openDetail={() => {}} />, { nis2Summary: state as Nis2SummaryState }, en);
    const nis2 = screen.getByTestId("summary-card-nis2");
    expect(nis2.dataset.tone).toBe(tone);
    expect(nis2.querySelector(".tabular-nums.text-2xl")?.textContent).toBe(figure);
    expect(nis2.querySelector("p")?.textContent).toBe(text);
    expect(nis2.tagName).toBe(opens ? "BUTTON" : "DIV");
  });
});

describe("the dashboard", () => {
  it("maps each card to its detail page, in Bulgarian too", () => {
    const navigate = vi.fn();
    renderWithAgent(<DashboardPage navigate={navigate} />, {
      securitySummary: summary({ low: 1 }, { pass: 1, total: 1 }),
      nis2Summary: { status: "unavailable", message: "" },
    });
    expect(screen.getByTestId("protection-card")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Уязвимости. Подробности и данни от портала" }));
    fireEvent.click(screen.getByRole("button", { name: "Съответствие (SCA). Подробности и данни от портала" }));
    fireEvent.click(screen.getByRole("button", { name: "NIS2 (организация). Подробности и данни от портала" }));
    expect(navigate.mock.calls).toEqual([["summaryVuln"], ["summarySca"], ["summaryNis2"]]);
  });
});
