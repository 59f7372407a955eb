import { act, fireEvent, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { ManagerAuthContext, type ManagerAuthValue } from "../agent/ManagerAuthProvider";
import { renderWithAgent } from "../testing/agentValue";
import { reloadWindow } from "../ui/reloadWindow";
import { AppShell } from "./AppShell";
import { requestPage } from "./pages";

// One screen that throws while it draws, one whose code cannot be fetched (its
// import rejects, as a lost chunk does), and an isolation banner that throws.
vi.mock("../screens/signals/SignalsPage", () => ({
  SignalsPage: () => {
    throw new Error("rows is undefined");
  },
}));
vi.mock("../screens/tickets/TicketsPage", () => {
  throw new TypeError("Failed to fetch dynamically imported module: /assets/TicketsPage-3f2a.js");
});
vi.mock("./IsolationBanner", () => ({
  IsolationBanner: () => {
    throw new Error("banner broke");
  },
}));
vi.mock("../ui/reloadWindow", () => ({ reloadWindow: vi.fn() }));

const signedOut: ManagerAuthValue = { session: null, loading: false, login: async () => {}, logout: async () => {}, refresh: async () => {} };

function renderShell(language: "en" | "bg", agent = {}) {
  renderWithAgent(
    <ManagerAuthContext.Provider value={signedOut}>
      <AppShell onDeactivate={() => {}} />
    </ManagerAuthContext.Provider>,
    agent,
    { language },
  );
}

const nav = () => screen.getByRole("navigation", { name: /Main navigation|Основна навигация/ });
const failures = () => screen.queryAllByTestId("failure-notice");

beforeEach(() => {
  HTMLElement.prototype.scrollTo = () => {};
  // React reports each caught error on the console.
  vi.spyOn(console, "error").mockImplementation(() => {});
  return () => {
    delete (HTMLElement.prototype as { scrollTo?: unknown }).scrollTo;
  };
});

describe("a screen that fails", () => {
  it.each([
    ["throws while drawing", "logs", "Signals", async () => "rows is undefined"],
    // The test runner words the rejection of a mocked import its own way.
    ["cannot fetch its code", "tickets", "Tickets", () => import("../screens/tickets/TicketsPage").then(() => "", (e: Error) => e.message)],
  ])("%s: named with its error and a reload, under a shell that still navigates", async (_how, page, name, reason) => {
    const detail = await reason();
    expect(detail).not.toBe("");
    renderShell("en");
    act(() => requestPage(page as "logs"));
    const notice = await screen.findByRole("alert");
    expect(within(notice).getByText(`Could not show: ${name}`)).toBeTruthy();
    expect(within(notice).getByTestId("failure-detail").textContent).toBe(`Details: ${detail}`);
    fireEvent.click(within(notice).getByRole("button", { name: "Reload window" }));
    expect(reloadWindow).toHaveBeenCalledTimes(1);
    // The status header above it and the navigation beside it are still there.
    expect(screen.getByTestId("status-header")).toBeTruthy();
    fireEvent.click(within(nav()).getByRole("button", { name: "Dashboard" }));
    expect(document.querySelector("[data-page]")?.getAttribute("data-page")).toBe("dashboard");
    expect(failures()).toEqual([]);
    expect(document.querySelector("[data-screen=dashboard]")).not.toBeNull();
  });

  it("speaks Bulgarian in Bulgarian", async () => {
    renderShell("bg");
    act(() => requestPage("logs"));
    const notice = await screen.findByRole("alert");
    expect(within(notice).getByText("Не можа да се покаже: Сигнали")).toBeTruthy();
    expect(within(notice).getByText("Подробности: rows is undefined")).toBeTruthy();
    expect(within(notice).getByRole("button", { name: "Презареди прозореца" })).toBeTruthy();
  });
});

describe("a banner that fails", () => {
  it("stands alone in its place; the page below it is drawn", async () => {
    renderShell("en", { networkIsolated: true });
    const notice = await screen.findByRole("alert");
    expect(within(notice).getByText("Could not show: Network isolated")).toBeTruthy();
    expect(screen.getByTestId("status-header")).toBeTruthy();
    expect(document.querySelector("[data-screen=dashboard]")).not.toBeNull();
  });
});
