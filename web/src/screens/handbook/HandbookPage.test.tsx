import { fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, onTestFinished, vi } from "vitest";
import { settle } from "../../testing/clock";
import { installFake, renderWithSettings } from "../../testing/render";
import { handbookEn } from "./handbookEn";
import { handbookBg } from "./handbookBg";
import { HandbookPage, relatedMeasuresLine } from "./HandbookPage";

function renderHandbook(language: "bg" | "en" = "en", resolvedDark = true) {
  const navigate = vi.fn();
  const fake = installFake();
  const view = renderWithSettings(<HandbookPage navigate={navigate} />, { language, resolvedDark });
  return { navigate, fake, ...view };
}

describe("HandbookPage", () => {
  it.each([
    ["en", handbookEn, "Table of contents"],
    ["bg", handbookBg, "Съдържание"],
  ] as const)("in %s: the bundle's title, the fixed line and a contents entry per chapter that resolves", (language, bundle, toc) => {
    renderHandbook(language);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe(bundle.title);
    expect(screen.getByText(bundle.subtitle)).toBeTruthy();
    expect(screen.getByText("Velmora Security · Kestrano")).toBeTruthy();

    const contents = screen.getByRole("navigation", { name: toc });
    const links = within(contents).getAllByRole("link");
    expect(links.map((a) => a.textContent)).toEqual(bundle.chapters.map((c) => c.title));
    expect(links).toHaveLength(11);
    const anchors = links.map((a) => a.getAttribute("href"));
    expect(new Set(anchors).size).toBe(11);
    for (const [i, href] of anchors.entries()) {
      const chapter = document.getElementById(href!.slice(1));
      expect(chapter?.tagName, href!).toBe("ARTICLE");
      expect(chapter?.querySelector("h2")?.textContent).toBe(bundle.chapters[i].title);
    }
    // Every section's heading and every paragraph is on the page.
    const printed = document.getElementById("nis2-print-root")!.textContent!;
    for (const text of [
      ...bundle.introParagraphs,
      ...bundle.disclaimerParagraphs,
      ...bundle.chapters.flatMap((c) => c.sections.flatMap((s) => [s.heading, ...s.paragraphs])),
    ]) {
      expect(printed.includes(text), text).toBe(true);
    }
    expect(document.getElementById("handbook-disclaimer-heading")?.textContent).toBe(
      language === "en" ? "Legal notice" : "Правна забележка",
    );
  });

  it("shows the related-measures line on the devices chapter alone", () => {
    renderHandbook("en");
    const lines = screen.getAllByTestId("related-measures");
    expect(lines.map((l) => [l.closest("article")?.id, l.textContent])).toEqual([
      ["handbook-devices-sca-vuln", "Related measures (Art. 21): 5"],
    ]);
    const chapter = { ...handbookEn.chapters[0], relatedMeasureNumbers: [1, 7, 10] };
    expect(relatedMeasuresLine(chapter, "Свързани мерки (чл. 21):")).toBe("Свързани мерки (чл. 21): 1, 7, 10");
    expect(relatedMeasuresLine({ ...chapter, relatedMeasureNumbers: [] }, "x")).toBeNull();
  });

  it("a contents link scrolls its chapter into view and focuses it, leaving the address alone", () => {
    renderHandbook("en");
    const scrolled: string[] = [];
    // jsdom lays nothing out and has no scrollIntoView of its own.
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this.id);
    };
    onTestFinished(() => {
      delete (Element.prototype as Partial<Element>).scrollIntoView;
    });
    const before = window.location.href;
    fireEvent.click(screen.getByRole("link", { name: "When to contact your SOC or provider" }));
    expect(scrolled).toEqual(["handbook-escalation"]);
    expect(document.activeElement?.id).toBe("handbook-escalation");
    expect(window.location.href).toBe(before);
  });

  it("the toolbar goes back to the dashboard, opens the portal's handbook in the browser and prints", async () => {
    const { navigate, fake } = renderHandbook("en");
    const print = vi.spyOn(window, "print").mockImplementation(() => {});
    fireEvent.click(screen.getByRole("button", { name: "Back to dashboard" }));
    expect(navigate).toHaveBeenCalledWith("dashboard");
    fireEvent.click(screen.getByRole("button", { name: "Open web portal" }));
    await settle();
    expect(fake.state.opened).toEqual([
      "https://www.orvexia-portal.example/dashboard/en/compliance?tab=resources#nis2-handbook",
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Print / PDF" }));
    expect(print).toHaveBeenCalledTimes(1);
  });

  it("the Bulgarian page links to the Bulgarian portal handbook, and a failing opener changes nothing", async () => {
    const { fake, container } = renderHandbook("bg");
    fireEvent.click(screen.getByRole("button", { name: "Отвори уеб портала" }));
    await settle();
    expect(fake.state.opened).toEqual([
      "https://www.orvexia-portal.example/dashboard/bg/compliance?tab=resources#nis2-handbook",
    ]);
    const before = container.innerHTML;
    // The opener failing (here: no host to ask).
    delete (window as { __orvexia?: unknown }).__orvexia;
    fireEvent.click(screen.getByRole("button", { name: "Отвори уеб портала" }));
    await settle();
    expect(container.innerHTML).toBe(before);
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
