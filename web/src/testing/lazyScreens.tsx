import { fireEvent, render, screen } from "@testing-library/react";
import { ActivationGate } from "../gate/ActivationGate";
import { SettingsProvider } from "../settings/SettingsProvider";
import { createFakeNative, installFakeNative } from "./fakeNative";
import { installMatchMedia, resetMatchMedia } from "./matchMedia";

// The gate fetches the terms dialog and the activation screen the first time
// it shows them. Shown once here (with real timers, before a test's fake
// clock), both then render at once, as in a page that has shown them before;
// for a beforeAll of the tests that start the gate.
export async function fetchGateScreens(): Promise<void> {
  installMatchMedia();
  installFakeNative(createFakeNative());
  const view = render(
    <SettingsProvider>
      <ActivationGate />
    </SettingsProvider>,
  );
  fireEvent.click(await screen.findByRole("checkbox"));
  fireEvent.click(screen.getByRole("button", { name: /Продължи|Continue/ }));
  await screen.findByTestId("activation-screen");
  view.unmount();
  resetMatchMedia();
  window.localStorage.clear();
  delete (window as { __orvexia?: unknown }).__orvexia;
}
