import { fireEvent, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { translatorFor } from "../../i18n/translate";
import type { SignalEvent } from "../../portal/liveSignals";
import type { Nis2SummaryState, SecuritySummaryState } from "../../portal/summaryPolls";
import { renderWithAgent } from "../../testing/agentValue";
import { installFake } from "../../testing/render";
import { settle } from "../../testing/clock";
import { SummaryDetailView } from "./SummaryDetailView";

afterEach(() => {
  delete (navigator as { clipboard?: unknown }).clipboard;
});

const en = { language: "en" as const, t: translatorFor("en") };

const summary = (fields: { bySeverity?: Record<string, unknown>; hint?: string; totals?: object; vulnItems?: object[]; scaItems?: object[] }) =>
  ({
    status: "ok",
    checkedAt: 0,
    wazuhAgentLinked: true,
    vulnerabilities: { bySeverity: fields.bySeverity ?? {}, hint: fields.hint, items: fields.vulnItems },
    compliance: { totals: fields.totals ?? { pass: 0, fail: 0, invalid: 0, total: 0 }, items: fields.scaItems },
  }) as SecuritySummaryState;

const view = (kind: "vuln" | "sca" | "nis2", agent: Parameters<typeof renderWithAgent>[1] = {}) => {
  const navigate = vi.fn();
  const onBack = vi.fn();
  const result = renderWithAgent(<SummaryDetailView kind={kind} onBack={onBack} navigate={navigate} />, agent, en);
  return { ...result, navigate, onBack };
};

const bars = (testId: string) => (screen.getByTestId(testId).querySelector("[data-testid=bar]") as HTMLElement).style.width;

describe("the vulnerability details", () => {
  it("sets out tiles, other severities and bars scaled to the largest count", () => {
    view("vuln", { securitySummary: summary({ bySeverity: { Critical: 2, high: 1, informational: 4 }, hint: "Agent not linked" }) });
    expect(screen.getByText("Total: 7")).toBeTruthy();
    expect(screen.getByTestId("tile-critical").textContent).toBe("Critical2");
    expect(["critical", "high", "medium", "low"].map((s) => bars(`tile-${s}`))).toEqual(["50%", "25%", "0%", "0%"]);
    expect(screen.getAllByTestId("severity-other").map((row) => row.textContent)).toEqual(["Informational4"]);
    // With findings, the portal's hint gives way to the fixed note.
    expect(screen.getByText("Full list — in the organisation portal.")).toBeTruthy();
    expect(screen.queryByText("Agent not linked")).toBeNull();
  });

  it.each([
    { hint: "Agent not linked", text: "Agent not linked" },
    { hint: undefined, text: "No vulnerability data right now." },
  ])("with nothing found shows $text", ({ hint, text }) => {
    view("vuln", { securitySummary: summary({ bySeverity: {}, hint }) });
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByTestId("tile-critical")).toBeNull();
  });

  it("lists the portal's rows with their severity coloured by its normal form", () => {
    view("vuln", {
      securitySummary: summary({
        bySeverity: { high: 1 },
        vulnItems: [
          { id: "1", title: "OpenSSL", severity: "CRITICAL", cve: "CVE-2024-1" },
          { id: "2", title: "<b>zlib</b>", severity: "alta", cve: null },
          { id: "3", title: "curl", severity: "Informational", cve: null },
        ],
      }),
    });
    expect(screen.getByText("CVE details (3)")).toBeTruthy();
    const rows = screen.getAllByRole("row").slice(1);
    expect(rows.map((row) => [...row.querySelectorAll("td")].map((td) => td.textContent))).toEqual([
      ["OpenSSL", "CRITICAL", "CVE-2024-1"],
      ["<b>zlib</b>", "alta", "—"],
      ["curl", "Informational", "—"],
    ]);
    expect(within(rows[0]).getByText("CRITICAL").className).toContain("font-bold");
    expect(within(rows[1]).getByText("alta").className).toContain("text-orange");
    expect(within(rows[2]).getByText("Informational").className).toContain("text-zinc");
  });

  it("shows only the heading and link while the summary is not loaded", () => {
    view("vuln", { securitySummary: { status: "error", message: "HTTP 500" } });
    expect(screen.getByText("Portal data")).toBeTruthy();
    expect(screen.getByRole("link", { name: "Open organization portal" }).getAttribute("href")).toBe(
      "https://www.orvexia-portal.example",
    );
    expect(screen.queryByText("No vulnerability data right now.")).toBeNull();
  });
});

describe("the compliance details", () => {
  it.each([
    { pass: 8, total: 10, pill: "Score: 80%", tone: "emerald" },
    { pass: 5, total: 10, pill: "Score: 50%", tone: "amber" },
    { pass: 4, total: 10, pill: "Score: 40%", tone: "red" },
  ])("pass $pass of $total: $pill in $tone", ({ pass, total, pill, tone }) => {
    view("sca", { securitySummary: summary({ totals: { pass, fail: total - pass, invalid: 0, total } }) });
    expect(screen.getByText(pill).className).toContain(tone);
    expect(screen.getByTestId("sca-score").className).toContain(tone);
    expect(bars("sca-colPass")).toBe(`${pass * 10}%`);
    expect(bars("sca-colTotal")).toBe("100%");
  });

  it("without checks shows the no-data text and no score; policies get their own table", () => {
    view("sca", {
      securitySummary: summary({
        totals: { pass: 0, fail: 0, invalid: 0, total: 0 },
        scaItems: [
          { id: "a", title: "CIS Windows 11", status: "12 OK · 1 fail" },
          { id: "b", title: "Local policy", status: "failed" },
        ],
      }),
    });
    expect(screen.getByText("No compliance data right now.")).toBeTruthy();
    expect(screen.queryByText(/^Score:/)).toBeNull();
    expect(screen.getByText("SCA policies")).toBeTruthy();
    expect(screen.getByText("12 OK · 1 fail").className).toContain("emerald");
    expect(screen.getByText("failed").className).not.toContain("emerald");
  });
});

describe("the NIS2 details", () => {
  it.each([
    {
      state: { status: "ok", checkedAt: 0, overallScore: 70, measureCount: 2, measures: [
        { id: "m1", title: "Incident handling", score: 66.6, status: "partial" },
        { id: "m2", title: "Supply chain", score: null, status: "open" },
      ] },
      shown: ["Incident handling", "67%", "partial", "Supply chain", "—", "open"],
    },
    { state: { status: "ok", checkedAt: 0, overallScore: 70, measureCount: 0 }, shown: [translatorFor("en")("summary.detail.emptyNis2Measures")] },
    { state: { status: "unavailable", message: "HTTP 403" }, shown: ["HTTP 403"] },
    { state: { status: "unavailable", message: " " }, shown: [translatorFor("en")("nis2.portalHint")] },
    { state: { status: "loading" }, shown: [translatorFor("en")("nis2.portalHint")] },
  ])("$state.status", ({ state, shown }) => {
    view("nis2", { nis2Summary: state as Nis2SummaryState });
    for (const text of shown) expect(screen.getByText(text)).toBeTruthy();
  });
});

describe("the live events card", () => {
  const event = (i: number, fields: Partial<SignalEvent> = {}): SignalEvent => ({
    id: `e${i}`,
    ts: 0,
    timestamp: `2026-03-02T10:${String(i % 60).padStart(2, "0")}:00Z`,
    level: 3,
    rule: `Rule ${i}`,
    ...fields,
  });

  it("shows the first 40 events in the order held, with level badges and their detail", () => {
    const events = [
      event(0, { level: 10, ruleId: "5710", ruleGroups: "sshd, authentication_failed", mitreLine: "T1110" }),
      event(1, { level: 7, mitreLine: "T1078" }),
      event(2, { level: 6 }),
      ...Array.from({ length: 50 }, (_, i) => event(i + 3)),
    ];
    view("nis2", { liveEvents: { status: "ok", checkedAt: 0, events } });
    const rows = screen.getAllByTestId("live-event");
    expect(rows).toHaveLength(40);
    expect(rows[39].textContent).toContain("Rule 39");
    const badges = rows.slice(0, 3).map((row) => row.querySelector("[data-band]") as HTMLElement);
    expect(badges.map((b) => [b.textContent, b.dataset.band])).toEqual([
      ["L10", "red"],
      ["L7", "amber"],
      ["L6", "muted"],
    ]);
    expect(rows[0].lastElementChild?.textContent).toBe("Rule 5710 · sshd, authentication_failed · T1110");
    expect(rows[1].lastElementChild?.textContent).toBe("T1078");
    expect(rows[2].children).toHaveLength(1);
  });

  it.each([{ status: "loading" }, { status: "error", message: "HTTP 500" }, { status: "ok", checkedAt: 0, events: [] }])(
    "no events while $status",
    (liveEvents) => {
      view("vuln", { liveEvents: liveEvents as never });
      expect(screen.getByText("No recent events.")).toBeTruthy();
    },
  );
});

describe("the header and the IT summary", () => {
  it("goes back, to the tickets and to Security Health", () => {
    const { onBack, navigate } = view("sca");
    fireEvent.click(screen.getByRole("button", { name: "Back to dashboard" }));
    fireEvent.click(screen.getByRole("button", { name: "Support tickets" }));
    fireEvent.click(screen.getByRole("button", { name: "Security" }));
    expect(onBack).toHaveBeenCalledTimes(1);
    expect(navigate.mock.calls).toEqual([["tickets"], ["security"]]);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Compliance (SCA) — details");
  });

  it("opens the text for IT closed, and copies what it shows at that moment", async () => {
    const writeText = vi.fn(async (_text: string) => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    view("vuln", { lastScanAt: Date.now() - 5 * 60_000 });
    expect(screen.queryByTestId("it-summary")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Text for admin / ticket" }));
    const text = screen.getByTestId("it-summary").textContent ?? "";
    expect(text).toContain("Last scan / check label: 5 minutes ago");
    fireEvent.click(screen.getByRole("button", { name: "Copy IT summary" }));
    expect(writeText).toHaveBeenCalledWith(text);
    fireEvent.click(screen.getByRole("button", { name: "Text for admin / ticket" }));
    expect(screen.queryByTestId("it-summary")).toBeNull();
  });

  it("a refused clipboard is silent, and the portal link opens in the browser", async () => {
    const fake = installFake();
    Object.defineProperty(navigator, "clipboard", {
      value: { writeText: vi.fn(async () => Promise.reject(new Error("denied"))) },
      configurable: true,
    });
    view("nis2");
    fireEvent.click(screen.getByRole("button", { name: "Copy IT summary" }));
    fireEvent.click(screen.getByRole("link", { name: "Open organization portal" }));
    await settle();
    expect(fake.state.opened).toEqual(["https://www.orvexia-portal.example/"]);
  });
});
