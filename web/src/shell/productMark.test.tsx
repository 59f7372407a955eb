import { screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { renderWithAgent } from "../testing/agentValue";
import { installFake } from "../testing/render";
import { StatusHeader } from "./StatusHeader";
import { TitleBar } from "./TitleBar";

// The mark is the orange tile in the dark theme; on the light theme's white
// surfaces it is drawn black, in the title bar and in the status header alike.
describe("the product mark", () => {
  const places = [
    ["title bar", () => <TitleBar />, "title-bar"],
    ["status header", () => <StatusHeader />, "status-header"],
  ] as const;
  it.each(places)("in the %s is drawn black only in the light theme", (_, ui, testId) => {
    for (const resolvedDark of [true, false]) {
      installFake();
      const view = renderWithAgent(ui(), {}, { resolvedDark });
      const logo = screen.getByTestId(testId).querySelector('img[src="/OrvexiaLogo.svg"]')!;
      expect(logo.classList.contains("orvexia-mark-black"), `dark ${resolvedDark}`).toBe(!resolvedDark);
      view.unmount();
    }
  });
});
