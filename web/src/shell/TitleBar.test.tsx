import { act, fireEvent, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { appWindow } from "../native";
import { settle } from "../testing/clock";
import type { FakeNative } from "../testing/fakeNative";
import { installFake, renderWithSettings } from "../testing/render";
import { k_drag_region_attribute, TitleBar } from "./TitleBar";

let fake: FakeNative;

async function renderTitleBar(maximized = false) {
  fake = installFake();
  fake.state.window.maximized = maximized;
  const result = renderWithSettings(<TitleBar />, { language: "en" });
  await settle();
  return result;
}

// The window's actions, without the host's answers to state reads.
const windowOps = () => fake.calls.filter((c) => c.kind === "window" && c.name !== "is-maximized").map((c) => c.name);
const middleButton = () => screen.getByRole("button", { name: /^(Maximize|Restore down)$/ });
const frame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));

beforeEach(() => {
  fake = undefined as unknown as FakeNative;
});

describe("TitleBar", () => {
  it("reads the maximised state at mount and shows the matching button", async () => {
    await renderTitleBar(true);
    expect(middleButton().getAttribute("aria-label")).toBe("Restore down");
    expect(middleButton().querySelector("[data-icon=restore]")).not.toBeNull();
  });

  it("minimise and close go to the window; close with minimize-to-tray on only hides it", async () => {
    await renderTitleBar();
    fireEvent.click(screen.getByRole("button", { name: "Minimize" }));
    fireEvent.click(screen.getByRole("button", { name: "Close application" }));
    await settle();
    expect(windowOps()).toEqual(["minimize", "close"]);
    expect(fake.state.window).toMatchObject({ minimized: true, visible: false, closed: false });
  });

  it("maximise toggles the window, then reads the state again after a frame", async () => {
    await renderTitleBar();
    expect(middleButton().getAttribute("aria-label")).toBe("Maximize");
    expect(middleButton().querySelector("[data-icon=maximize]")).not.toBeNull();
    fireEvent.click(middleButton());
    await act(async () => {
      await settle();
      await frame();
    });
    await settle();
    expect(fake.state.window.maximized).toBe(true);
    expect(middleButton().getAttribute("aria-label")).toBe("Restore down");
    fireEvent.click(middleButton());
    await act(async () => {
      await settle();
      await frame();
    });
    await settle();
    expect(middleButton().getAttribute("aria-label")).toBe("Maximize");
    expect(windowOps()).toEqual(["toggle-maximize", "toggle-maximize"]);
  });

  it("a maximise from the operating system shows up at the next resize", async () => {
    await renderTitleBar();
    fake.state.window.maximized = true;
    expect(middleButton().getAttribute("aria-label")).toBe("Maximize");
    act(() => {
      window.dispatchEvent(new Event("resize"));
    });
    await settle();
    expect(middleButton().getAttribute("aria-label")).toBe("Restore down");
  });

  it("the drag area moves the window on a press and toggles the size once on a double-click", async () => {
    await renderTitleBar();
    const area = screen.getByText("Orvexia").parentElement!;
    expect(area.getAttribute(k_drag_region_attribute)).toBe("true");
    expect(area.classList.contains("orvexia-veyra-drag")).toBe(true);

    fireEvent.mouseDown(area, { button: 0, detail: 1 });
    fireEvent.mouseDown(area, { button: 2, detail: 1 });
    await settle();
    expect(windowOps()).toEqual(["start-drag"]);

    // A double-click: two presses, then the double-click event itself, which
    // toggles nothing more.
    fireEvent.mouseDown(area, { button: 0, detail: 1 });
    fireEvent.mouseDown(area, { button: 0, detail: 2 });
    fireEvent.doubleClick(area, { detail: 2 });
    // A third press in a row is neither a drag nor a double-click.
    fireEvent.mouseDown(area, { button: 0, detail: 3 });
    await act(async () => {
      await settle();
      await frame();
    });
    await settle();
    expect(windowOps()).toEqual(["start-drag", "start-drag", "internal-toggle-maximize"]);
    expect(middleButton().getAttribute("aria-label")).toBe("Restore down");
  });

  it("every button stays out of the drag region, and pressing one starts no drag", async () => {
    await renderTitleBar();
    for (const button of screen.getAllByRole("button")) {
      expect(button.getAttribute(k_drag_region_attribute)).toBe("false");
      expect(button.classList.contains("orvexia-veyra-no-drag")).toBe(true);
      fireEvent.mouseDown(button, { button: 0, detail: 1 });
    }
    await settle();
    expect(windowOps()).toEqual([]);
  });

  it("stops reading the state at resizes once it is gone", async () => {
    const { unmount } = await renderTitleBar();
    const reads = vi.spyOn(appWindow, "isMaximized");
    window.dispatchEvent(new Event("resize"));
    expect(reads).toHaveBeenCalledTimes(1);
    unmount();
    window.dispatchEvent(new Event("resize"));
    await settle();
    expect(reads).toHaveBeenCalledTimes(1);
  });

  it("a window call that fails leaves the title bar as it was", async () => {
    await renderTitleBar();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    fake.host.windowControl = () => Promise.reject("window not found");
    fireEvent.click(middleButton());
    await settle();
    expect(middleButton().getAttribute("aria-label")).toBe("Maximize");
    expect(warn).toHaveBeenCalledWith("[orvexia] window maximize:", "window not found");
  });
});
