import { screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { renderPage } from "../testing/render";
import { ActivationGate } from "./ActivationGate";

// The terms dialog's code cannot be fetched; the activation screen throws as
// it draws.
vi.mock("./TermsDialog", () => {
  throw new TypeError("Importing a module script failed.");
});
vi.mock("./ActivationScreen", () => ({
  ActivationScreen: () => {
    throw new Error("code field broke");
  },
}));

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

describe("the gate's parts that fail", () => {
  it("shows the terms' failure in place of the dialog, with a reload, and nothing else yet", async () => {
    await renderPage(<ActivationGate />, { storage: { orvexia_lang: "en" } });
    const notice = await screen.findByRole("alert");
    expect(within(notice).getByText("Could not show: Terms of use")).toBeTruthy();
    expect(within(notice).getByRole("button", { name: "Reload window" })).toBeTruthy();
    expect(screen.queryByTestId("title-bar")).toBeNull();
  });

  it("shows the activation screen's failure under the title bar, in Bulgarian", async () => {
    await renderPage(<ActivationGate />, { storage: { orvexia_eula_accepted_v1: "1" } });
    const notice = await screen.findByRole("alert");
    expect(within(notice).getByText("Не можа да се покаже: Активиране на устройството")).toBeTruthy();
    expect(within(notice).getByText("Подробности: code field broke")).toBeTruthy();
    expect(within(notice).getByRole("button", { name: "Презареди прозореца" })).toBeTruthy();
    expect(screen.getByTestId("title-bar")).toBeTruthy();
  });
});
