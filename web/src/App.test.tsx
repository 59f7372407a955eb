import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { App } from "./App";
import { nativeBridge, type NativeBridge } from "./native";

// A fake that round-trips through JSON like the real bridge.
function fakeBridge(reply: (name: string) => unknown | Error): NativeBridge {
  return {
    invoke: async <T,>(name: string) => {
      const r = reply(name);
      if (r instanceof Error) throw r.message;
      return JSON.parse(JSON.stringify(r)) as T;
    },
    listen: () => () => {},
    windowControl: async () => {},
  };
}

afterEach(cleanup);

describe("App", () => {
  it("shows the product name and the resolved round trip", async () => {
    render(<App bridge={fakeBridge(() => ({ policyActive: false, connectedCount: 0 }))} />);
    expect(screen.getByTestId("product-name").textContent).toContain("Orvexia");
    await waitFor(() => expect(screen.getByTestId("round-trip").dataset.state).toBe("ok"));
    expect(screen.getByTestId("round-trip").textContent).toContain('"connectedCount": 0');
  });

  it("shows a rejected call's error text", async () => {
    render(<App bridge={fakeBridge(() => new Error("USB lock error: poisoned"))} />);
    await waitFor(() => expect(screen.getByTestId("round-trip").dataset.state).toBe("error"));
    expect(screen.getByTestId("round-trip").textContent).toContain("USB lock error: poisoned");
  });
});

describe("nativeBridge", () => {
  it("rejects calls and ignores listens when no host is present", async () => {
    const bridge = nativeBridge(undefined);
    await expect(bridge.invoke("get_usb_status")).rejects.toBe("native host not available");
    expect(() => bridge.listen("tray-about", () => {})()).not.toThrow();
  });
});
