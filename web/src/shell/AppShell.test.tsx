import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { ManagerAuthContext, type ManagerAuthValue } from "../agent/ManagerAuthProvider";
import { renderWithAgent } from "../testing/agentValue";
import { setViewportWidth } from "../testing/matchMedia";
import { breakStorage, seedStorage } from "../testing/storage";
import { AppShell } from "./AppShell";
import { k_navigate_event, requestPage } from "./pages";

const k_collapsed_key = "orvexia-sidebar-collapsed";

// As the gate mounts it: inside the manager's session too, which the
// compliance page reads (here: signed out).
const signedOut: ManagerAuthValue = {
  session: null,
  loading: false,
  login: async () => {},
  logout: async () => {},
  refresh: async () => {},
};
const renderShell = () =>
  renderWithAgent(
    <ManagerAuthContext.Provider value={signedOut}>
      <AppShell onDeactivate={() => {}} />
    </ManagerAuthContext.Provider>,
    {},
    { language: "en" },
  );

const shownPage = () => document.querySelector("[data-page]")?.getAttribute("data-page");
const layout = () => document.querySelector("[data-layout]")?.getAttribute("data-layout");
const nav = () => screen.getByRole("navigation", { name: "Main navigation" });
const litButtons = () =>
  within(nav())
    .queryAllByRole("button")
    .filter((b) => b.getAttribute("aria-current") === "page")
    .map((b) => b.getAttribute("aria-label") ?? b.textContent);

const dispatch = (detail: unknown) =>
  act(() => {
    window.dispatchEvent(new CustomEvent(k_navigate_event, { detail }));
  });

let scrolls: ScrollToOptions[];
beforeEach(() => {
  scrolls = [];
  // jsdom has no element scrolling.
  HTMLElement.prototype.scrollTo = function (this: HTMLElement, options?: ScrollToOptions | number) {
    if (this.getAttribute("data-testid") === "shell-scroll") scrolls.push(options as ScrollToOptions);
  } as typeof HTMLElement.prototype.scrollTo;
});
afterEach(() => {
  delete (HTMLElement.prototype as { scrollTo?: unknown }).scrollTo;
});

describe("AppShell navigation", () => {
  it("starts on the dashboard; the navigation event opens a page as it is named and scrolls to its top", async () => {
    renderShell();
    expect(shownPage()).toBe("dashboard");
    expect(litButtons()).toEqual(["Dashboard"]);
    scrolls.length = 0;

    // The dashboard comes with the start page; any other page is fetched when
    // first opened, its loading line standing in meanwhile.
    act(() => requestPage("settings"));
    expect(shownPage()).toBe("settings");
    expect(screen.getByTestId("page-loading").textContent).toBe("Loading…");
    expect((await screen.findByRole("heading", { level: 1 })).textContent).toBe("Settings");
    expect(screen.queryByTestId("page-loading")).toBeNull();
    expect(litButtons()).toEqual(["Settings"]);
    expect(scrolls).toEqual([{ top: 0, behavior: "smooth" }]);
  });

  it.each([
    ["an empty page", { page: "" }],
    ["no page", {}],
    ["no detail", null],
    ["a page that is not a text", { page: 7 }],
  ])("ignores an event with %s", (_name, detail) => {
    renderShell();
    act(() => requestPage("tickets"));
    scrolls.length = 0;
    dispatch(detail);
    expect(shownPage()).toBe("tickets");
    expect(scrolls).toEqual([]);
  });

  it("an unknown page id leaves only the notices: no page, no status header, nothing lit", () => {
    renderShell();
    dispatch({ page: "reports" });
    const content = document.querySelector("[data-page]")!;
    expect(content.getAttribute("data-page")).toBe("reports");
    expect(content.childElementCount).toBe(0);
    expect(screen.queryByRole("heading", { level: 1 })).toBeNull();
    expect(litButtons()).toEqual([]);
    // The navigation still works from there.
    fireEvent.click(within(nav()).getByRole("button", { name: "Signals" }));
    expect(shownPage()).toBe("logs");
  });

  it("frames every page with the notices, the isolation banner and the status header; an unknown page keeps the two notices", async () => {
    renderWithAgent(
      <AppShell onDeactivate={() => {}} />,
      { networkIsolated: true, veyraUpdateNudge: { version: "2.0.0", body: "" } },
      { language: "en" },
    );
    const frame = () =>
      Array.from(document.querySelector("[data-page]")!.children).map(
        (child) => child.getAttribute("data-testid") ?? child.getAttribute("data-screen"),
      );
    await waitFor(() => expect(frame()).toEqual(["update-notices", "isolation-banner", "status-header", "dashboard"]));
    act(() => requestPage("summaryNis2"));
    await waitFor(() => expect(frame()).toEqual(["update-notices", "isolation-banner", "status-header", "summary-nis2"]));
    dispatch({ page: "reports" });
    expect(frame()).toEqual(["update-notices", "isolation-banner"]);
  });

  it.each([
    ["summaryVuln", "Vulnerabilities — details"],
    ["summarySca", "Compliance (SCA) — details"],
    ["summaryNis2", "NIS2 (organization) — details"],
  ])("the detail view %s lights the dashboard, and its back action returns there", async (page, title) => {
    renderShell();
    dispatch({ page });
    expect((await screen.findByRole("heading", { level: 1 })).textContent).toBe(title);
    expect(litButtons()).toEqual(["Dashboard"]);
    fireEvent.click(screen.getByRole("button", { name: "Back to dashboard" }));
    expect(shownPage()).toBe("dashboard");
  });

  it("the column lists every page in order, the dashboard set apart, and each button opens its page", () => {
    seedStorage({ [k_collapsed_key]: "0" });
    renderShell();
    const column = nav();
    const labels = within(column)
      .getAllByRole("button")
      .map((b) => b.textContent);
    expect(labels).toEqual([
      "Dashboard",
      "Security Health",
      "NIS2 compliance",
      "NIS2 handbook",
      "Signals",
      "Tickets",
      "Settings",
      "Collapse menu",
    ]);
    const separator = within(column).getByRole("separator");
    expect(separator.previousElementSibling?.textContent).toBe("Dashboard");
    for (const [label, page] of [
      ["Security Health", "security"],
      ["NIS2 compliance", "compliance"],
      ["NIS2 handbook", "handbook"],
      ["Tickets", "tickets"],
      ["Dashboard", "dashboard"],
    ]) {
      fireEvent.click(within(column).getByRole("button", { name: label }));
      expect(shownPage()).toBe(page);
    }
  });
});

describe("AppShell collapsed column", () => {
  it.each([
    ["no stored flag", null, true],
    ["a stored 0", "0", false],
    ["a stored 1", "1", true],
    ["a stored true", "true", true],
  ])("%s starts %s", (_name, stored, collapsed) => {
    if (stored !== null) seedStorage({ [k_collapsed_key]: stored });
    renderShell();
    expect(nav().getAttribute("data-compact")).toBe(String(collapsed));
    // Written back at mount in its own form.
    expect(window.localStorage.getItem(k_collapsed_key)).toBe(collapsed ? "1" : "0");
  });

  it("the toggle flips the column, stores each change, and the next shell starts as it was left", () => {
    const first = renderShell();
    const expand = screen.getByRole("button", { name: "Expand menu" });
    expect(expand.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(expand);
    expect(nav().getAttribute("data-compact")).toBe("false");
    expect(window.localStorage.getItem(k_collapsed_key)).toBe("0");
    expect(screen.getByRole("button", { name: "Collapse menu" }).getAttribute("aria-expanded")).toBe("true");
    first.unmount();

    renderShell();
    expect(nav().getAttribute("data-compact")).toBe("false");
    fireEvent.click(screen.getByRole("button", { name: "Collapse menu" }));
    expect(window.localStorage.getItem(k_collapsed_key)).toBe("1");
    // Compact buttons keep their names for assistive technology and as tooltips.
    const security = within(nav()).getByRole("button", { name: "Security Health" });
    expect(security.textContent).toBe("");
    expect(security.getAttribute("title")).toBe("Security Health");
  });

  it("unusable storage: collapsed, and the toggle still works for this page", () => {
    breakStorage();
    renderShell();
    expect(nav().getAttribute("data-compact")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Expand menu" }));
    expect(nav().getAttribute("data-compact")).toBe("false");
  });
});

describe("AppShell layout", () => {
  it.each([
    [600, "bottom"],
    [639, "bottom"],
    [640, "rail"],
    [1000, "rail"],
    [1023, "rail"],
    [1024, "sidebar"],
    [1280, "sidebar"],
  ])("at %i px: %s", async (width, variant) => {
    seedStorage({ [k_collapsed_key]: "0" });
    setViewportWidth(width);
    renderShell();
    expect(layout()).toBe(variant);
    const bars = await screen.findAllByRole("navigation", { name: "Main navigation" });
    expect(bars).toHaveLength(1);
    const buttons = within(bars[0]).getAllByRole("button");
    if (variant === "bottom") {
      expect(buttons.map((b) => b.textContent)).toEqual(["Dashboard", "Security Health", "Settings"]);
    } else if (variant === "rail") {
      // Always compact, whatever is stored, and without the toggle.
      expect(bars[0].getAttribute("data-compact")).toBe("true");
      expect(buttons).toHaveLength(7);
      expect(screen.queryByRole("button", { name: /menu/ })).toBeNull();
    } else {
      expect(bars[0].getAttribute("data-compact")).toBe("false");
      expect(buttons).toHaveLength(8);
    }
  });

  it("follows the window's width live and keeps the page", async () => {
    setViewportWidth(1280);
    renderShell();
    act(() => requestPage("settings"));
    act(() => setViewportWidth(1000));
    expect(layout()).toBe("rail");
    act(() => setViewportWidth(600));
    expect(layout()).toBe("bottom");
    await screen.findByRole("navigation", { name: "Main navigation" });
    expect(litButtons()).toEqual(["Settings"]);
    fireEvent.click(within(nav()).getByRole("button", { name: "Security Health" }));
    expect(shownPage()).toBe("security");
    act(() => setViewportWidth(1280));
    expect(layout()).toBe("sidebar");
    expect(shownPage()).toBe("security");
  });

  it("the bottom bar lights the dashboard for a detail view and nothing for a page it does not hold", async () => {
    setViewportWidth(600);
    renderShell();
    await screen.findByRole("navigation", { name: "Main navigation" });
    dispatch({ page: "summarySca" });
    expect(litButtons()).toEqual(["Dashboard"]);
    dispatch({ page: "tickets" });
    expect(litButtons()).toEqual([]);
  });
});
