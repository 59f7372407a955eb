import { act, fireEvent, screen } from "@testing-library/react";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createFakeNative, installFakeNative, portalReply, transportError, type FakeNative, type FakeNativeOptions, type PortalHandler, type PortalRequest } from "../testing/fakeNative";
import { renderPage } from "../testing/render";
import { advance, settle, startFakeClock } from "../testing/clock";
import { fetchGateScreens } from "../testing/lazyScreens";
import "../portal/deviceBinding";
import { forgetSilentSyncReuse } from "../portal/runPortalSync";
import { forgetNotificationMemory } from "../agent/notifyOs";
import { forgetAppUpdates, listenForAppUpdates } from "../agent/appUpdateEvents";
import { ActivationGate } from "./ActivationGate";

// The Settings page offers the deactivation the gate hands down through the
// shell; here a button beside the real shell stands for it.
vi.mock("../shell/AppShell", async (importOriginal) => {
  const real = await importOriginal<typeof import("../shell/AppShell")>();
  return {
    AppShell: (props: { onDeactivate: () => void }) => (
      <>
        <real.AppShell {...props} />
        <button type="button" data-testid="deactivate" onClick={props.onDeactivate} />
      </>
    ),
  };
});

const api = "https://www.orvexia-portal.example/api";

// The portal of an enrolled device that is well; the registration check is
// answered by `registration`.
function portal(registration: PortalHandler = () => portalReply(200, { registered: true })): PortalHandler {
  return (request: PortalRequest) => {
    const path = new URL(request.url).pathname;
    if (path.startsWith("/api/agent/device/")) return registration(request);
    if (path === "/api/agent/sync") return portalReply(200, { ok: true, deviceStatus: "SECURE", wazuh: { id: "001", status: "active" } });
    if (path === "/api/agent/enroll") return portalReply(200, { token: "dev-new" });
    return portalReply(200, { ok: true });
  };
}

const shown = () => {
  if (screen.queryByTestId("registration-wait")) return "waiting";
  if (screen.queryByTestId("activation-screen")) return "activation";
  if (document.querySelector(".orvexia-app-shell")) return "application";
  return "nothing";
};
const registrationChecks = (fake: FakeNative) => fake.callsOf("verify_agent_registration").length;
const unregistrations = (fake: FakeNative) => fake.portalRequests.filter((r) => r.url === `${api}/agent/unregister`);

async function start(
  options: { token?: string | null; portal?: PortalHandler; native?: FakeNativeOptions; terms?: boolean } = {},
) {
  const storage: Record<string, string> = { orvexia_lang: "en" };
  if (options.terms !== false) storage.orvexia_eula_accepted_v1 = "1";
  if (options.token !== null) storage.activation_token = options.token ?? "dev-1";
  for (const [k, v] of Object.entries(storage)) window.localStorage.setItem(k, v);
  startFakeClock("2026-03-02T10:00:00Z");
  vi.stubGlobal("fetch", vi.fn(async () => new Response('{"latestVersion":"1.0.0"}')));
  const native = createFakeNative({ portal: options.portal ?? portal(), ...options.native });
  // As the page's main script does, before anything is drawn.
  installFakeNative(native);
  stopListening = listenForAppUpdates();
  await renderPage(<ActivationGate />, { native });
  return native;
}
let stopListening = () => {};

// The device as the native side and the page hold it after the enrolment ended.
// Enters a pairing code and a display name on the activation screen and lets
// the enrolment and the success view run their course.
async function activate() {
  fireEvent.change(document.getElementById("activation-code") as HTMLInputElement, { target: { value: "K7M2PQR" } });
  fireEvent.click(screen.getByRole("button", { name: "Continue" }));
  fireEvent.change(document.getElementById("activation-displayname")!, { target: { value: "PC" } });
  fireEvent.click(screen.getByRole("button", { name: "Activate" }));
  await settle();
  await advance(1_600);
}

function expectDeenrolled(native: FakeNative) {
  expect(window.localStorage.getItem("activation_token")).toBeNull();
  expect(native.state.mirror).toEqual({ deviceId: null, syncUrl: null });
}

beforeAll(async () => {
  await fetchGateScreens();
  // The shell fetches its notices when it first has one to show.
  await import("../shell/UpdateNotices");
});

beforeEach(() => {
  forgetSilentSyncReuse();
  forgetNotificationMemory();
  forgetAppUpdates();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  return () => {
    stopListening();
    vi.unstubAllGlobals();
  };
});

describe("the start", () => {
  it("shows the activation screen at once without a token, and asks the portal nothing", async () => {
    const native = await start({ token: null });
    expect(shown()).toBe("activation");
    expect(registrationChecks(native)).toBe(0);
  });

  it("holds everything behind the terms while the registration is checked, then the title bar over each view", async () => {
    const native = await start({ terms: false, native: { delays: { verify_agent_registration: 5_000 } } });
    expect(screen.getByRole("dialog", { name: "Terms of use" })).toBeTruthy();
    expect(screen.queryByTestId("title-bar")).toBeNull();
    expect(shown()).toBe("nothing");
    expect(registrationChecks(native)).toBe(1);
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(screen.getByRole("button", { name: "Continue" }));
    expect(shown()).toBe("waiting");
    expect(screen.getByTestId("title-bar")).toBeTruthy();
    await advance(2_000);
    expect(shown()).toBe("application");
    expect(screen.getByTestId("title-bar")).toBeTruthy();
    expect(screen.getByTestId("status-header")).toBeTruthy();
  });

  it("waits at most 2 s for a slow portal, then shows the application; a late 404 still ends the enrolment", async () => {
    const native = await start({ portal: portal(() => portalReply(404)), native: { delays: { verify_agent_registration: 5_000 } } });
    expect(shown()).toBe("waiting");
    expect(screen.getByText("Verifying registration…")).toBeTruthy();
    expect(screen.getByText("Connecting to Orvexia portal")).toBeTruthy();
    await advance(1_999);
    expect(shown()).toBe("waiting");
    await advance(1);
    expect(shown()).toBe("application");
    await advance(3_000);
    expect(shown()).toBe("activation");
    expectDeenrolled(native);
    expect(unregistrations(native).map((r) => JSON.parse(r.body!))).toEqual([{ device_id: "dev-1" }]);
  });

  it("shows the application as soon as the portal confirms", async () => {
    const native = await start({ native: { delays: { verify_agent_registration: 300 } } });
    await advance(300);
    expect(shown()).toBe("application");
    expect(native.callsOf("verify_agent_registration")[0]).toEqual({ url: `${api}/agent/device/dev-1` });
  });

  const kept: [string, PortalHandler][] = [
    ["HTTP 500", () => portalReply(500, "oops")],
    ["HTTP 503", () => portalReply(503)],
    ["no reply", (r) => Promise.reject(transportError("refused", r.url))],
  ];
  it.each(kept)("keeps the enrolment on %s", async (_what, registration) => {
    const native = await start({ portal: portal(registration) });
    await settle();
    expect(shown()).toBe("application");
    expect(window.localStorage.getItem("activation_token")).toBe("dev-1");
    expect(unregistrations(native)).toEqual([]);
  });

  it.each([400, 404])("ends the enrolment on HTTP %i", async (status) => {
    const native = await start({ portal: portal(() => portalReply(status)) });
    await settle();
    expect(shown()).toBe("activation");
    expectDeenrolled(native);
  });
});

describe("checks while the application is shown", () => {
  it("shows the activation screen at the next focus once the token is gone, without asking the portal", async () => {
    const native = await start();
    await settle();
    expect(shown()).toBe("application");
    const before = registrationChecks(native);
    window.localStorage.removeItem("activation_token");
    await act(async () => void window.dispatchEvent(new Event("focus")));
    await settle();
    expect(shown()).toBe("activation");
    expect(registrationChecks(native)).toBe(before);
  });

  it("asks again at every focus and whenever the window becomes visible, not when it is hidden", async () => {
    let answer = 200;
    const native = await start({ portal: portal(() => portalReply(answer)) });
    await settle();
    const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    await act(async () => void document.dispatchEvent(new Event("visibilitychange")));
    expect(registrationChecks(native)).toBe(1);
    visibility.mockReturnValue("visible");
    await act(async () => void document.dispatchEvent(new Event("visibilitychange")));
    await act(async () => void window.dispatchEvent(new Event("focus")));
    await settle();
    expect(registrationChecks(native)).toBe(3);
    expect(shown()).toBe("application");

    answer = 404;
    await act(async () => void window.dispatchEvent(new Event("focus")));
    await settle();
    expect(shown()).toBe("activation");
    // No more checks once the activation screen is up.
    await act(async () => void window.dispatchEvent(new Event("focus")));
    expect(registrationChecks(native)).toBe(4);
  });

  it("leaves for the activation screen when the activation is reported lost, and stays there", async () => {
    const native = await start();
    await settle();
    await act(async () => void window.dispatchEvent(new Event("orvexia:activation-lost")));
    await settle();
    expect(shown()).toBe("activation");
    expectDeenrolled(native);
    await act(async () => void window.dispatchEvent(new Event("orvexia:activation-lost")));
    expect(shown()).toBe("activation");
  });
});

describe("activation and deactivation", () => {
  it("mounts the application afresh, keyed, after the activation screen reports success", async () => {
    const native = await start({ token: null });
    const frame = () => document.querySelector("[data-content]") as HTMLElement;
    expect(frame().dataset.content).toBe("activation");
    await activate();
    expect(shown()).toBe("application");
    expect(frame().dataset.content).toBe("active");
    expect(frame().className).toContain("orvexia-view-enter");
    expect(window.localStorage.getItem("activation_token")).toBe("dev-new");
    // The new application's agent context starts its work: a sync goes out.
    await advance(100);
    expect(native.callsOf("sync_agent").length).toBeGreaterThan(0);
  });

  it("shows an update announced while the terms and the activation were still open, once the application is", async () => {
    const native = await start({ token: null, terms: false });
    act(() => native.emit("update-available", { version: " 2.0.1 ", date: null, body: "Fixes" }));
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(screen.getByRole("button", { name: "Continue" }));
    expect(shown()).toBe("activation");
    await activate();
    expect(shown()).toBe("application");
    await settle();
    const notices = screen.getByRole("region", { name: "Updates" });
    expect(notices.textContent).toContain("App update available");
    expect(notices.textContent).toContain("2.0.1");
    expect(native.state.notifications).toEqual([{ title: "Orvexia", body: "Update available: 2.0.1." }]);
  });

  it("lets a late 'revoked' for the old token leave a newer enrolment alone", async () => {
    // Every registration check is answered 404, 5 s late.
    const native = await start({ portal: portal(() => portalReply(404)), native: { delays: { verify_agent_registration: 5_000 } } });
    await advance(2_000);
    expect(shown()).toBe("application");
    fireEvent.click(screen.getByTestId("deactivate"));
    await settle();
    await activate();
    expect(shown()).toBe("application");
    // The start-up check of "dev-1" answers now.
    await advance(2_000);
    expect(native.callsOf("verify_agent_registration")).toEqual([{ url: `${api}/agent/device/dev-1` }]);
    expect(shown()).toBe("application");
    expect(window.localStorage.getItem("activation_token")).toBe("dev-new");
    expect(native.state.mirror.deviceId).toBe("dev-new");
  });

  it("de-enrols without asking and shows the activation screen on deactivate", async () => {
    const native = await start();
    await settle();
    fireEvent.click(screen.getByTestId("deactivate"));
    await settle();
    expect(shown()).toBe("activation");
    expectDeenrolled(native);
    expect(unregistrations(native)).toHaveLength(1);
  });
});
