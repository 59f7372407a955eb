// Bundled by the Chromium harness and run before the page's own scripts: puts the
// fake native door where the agent's host would be. Options come from the
// harness as window.__orvexiaFakeOptions; portal requests go to the harness's
// window.__orvexiaPortal when it exposes one. The fake stays reachable as
// window.__orvexiaFake for the test to read its calls and state or emit events.
import { createFakeNative, transportError, type FakeNative, type FakeNativeOptions, type PortalRequest } from "../../src/testing/fakeNative";
import type { PortalHttpResult } from "../../src/native/commands";

declare global {
  interface Window {
    __orvexiaFakeOptions?: Pick<FakeNativeOptions, "state" | "delays" | "portalBareHost">;
    __orvexiaPortal?: (request: PortalRequest) => Promise<PortalHttpResult | { transportError: string }>;
    __orvexiaFake?: FakeNative;
  }
}

const options = window.__orvexiaFakeOptions ?? {};
const fake = createFakeNative({
  ...options,
  portal: async (request) => {
    if (!window.__orvexiaPortal) throw transportError("refused", request.url);
    const answer = await window.__orvexiaPortal(request);
    if ("transportError" in answer) throw answer.transportError;
    return answer;
  },
});
Object.defineProperty(window, "__orvexia", { value: fake.host, writable: false, configurable: false });
Object.defineProperty(window, "__orvexiaFake", { value: fake, writable: false, configurable: false });
