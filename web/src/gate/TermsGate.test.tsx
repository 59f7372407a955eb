import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { settle } from "../testing/clock";
import { renderPage } from "../testing/render";
import { breakStorage } from "../testing/storage";
import { WindowFrame } from "./WindowFrame";

const k_key = "orvexia_eula_accepted_v1";
// The settings provider's own one-time autostart reset is done, so every
// set_autostart_enabled seen here is the gate's.
const resetDone = { orvexia_autostart_migrated_v13: "1" };

const frame = (
  <WindowFrame contentKey="active">
    <p>the application</p>
  </WindowFrame>
);

const continueButton = () => screen.getByRole("button", { name: "Continue" }) as HTMLButtonElement;

describe("TermsGate", () => {
  it("first start: only the dialog, no title bar; Continue follows the box; acceptance is stored and autostart turned off once", async () => {
    const { native } = await renderPage(frame, { storage: { ...resetDone, orvexia_lang: "en" } });
    const dialog = await screen.findByRole("dialog", { name: "Terms of use" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(screen.queryByTestId("title-bar")).toBeNull();
    expect(screen.queryByText("the application")).toBeNull();

    const box = screen.getByRole("checkbox", {
      name: "I have read and agree to the terms and privacy policy.",
    }) as HTMLInputElement;
    expect(continueButton().disabled).toBe(true);
    fireEvent.click(continueButton());
    fireEvent.click(box);
    expect(continueButton().disabled).toBe(false);
    fireEvent.click(box);
    expect(continueButton().disabled).toBe(true);
    expect(window.localStorage.getItem(k_key)).toBeNull();

    fireEvent.click(box);
    fireEvent.click(continueButton());
    await settle();
    expect(window.localStorage.getItem(k_key)).toBe("1");
    expect(native.callsOf("set_autostart_enabled")).toEqual([{ enabled: false, startInTrayOnLogin: false }]);
    expect(native.state.autostart).toEqual({ enabled: false, startInTray: false });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByTestId("title-bar")).toBeTruthy();
    expect(screen.getByText("the application")).toBeTruthy();
  });

  it("after acceptance a start shows the window at once and sends nothing from the gate", async () => {
    const { native } = await renderPage(frame, { storage: { ...resetDone, [k_key]: "1" } });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByTestId("title-bar")).toBeTruthy();
    expect(native.callsOf("set_autostart_enabled")).toEqual([]);
  });

  it.each([
    ["a stored value other than 1", { [k_key]: "true" }],
    ["a stored empty value", { [k_key]: "" }],
  ])("%s shows the dialog again", async (_name, storage) => {
    await renderPage(frame, { storage: { ...resetDone, ...storage } });
    expect(screen.getByRole("dialog", { name: "Условия за ползване" })).toBeTruthy();
  });

  it("a rejected autostart call still counts as accepted", async () => {
    const { native } = await renderPage(frame, {
      storage: { ...resetDone, orvexia_lang: "en" },
      native: { overrides: { set_autostart_enabled: () => { throw "autostart: access denied"; } } },
    });
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(continueButton());
    await settle();
    expect(native.callsOf("set_autostart_enabled")).toHaveLength(1);
    expect(screen.getByText("the application")).toBeTruthy();
    expect(window.localStorage.getItem(k_key)).toBe("1");
  });

  it("unusable storage: the dialog shows at every start, and an acceptance holds for this page only", async () => {
    breakStorage();
    await renderPage(frame, { storage: {} });
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(screen.getByRole("button", { name: "Продължи" }));
    await settle();
    expect(screen.getByText("the application")).toBeTruthy();
  });
});
