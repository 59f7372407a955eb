import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { portalReply, transportError, type FakeNativeOptions, type PortalHandler, type PortalRequest } from "../testing/fakeNative";
import { renderPage, renderWithSettings } from "../testing/render";
import { advance, settle, startFakeClock } from "../testing/clock";
import "../portal/deviceBinding";
import { ActivationScreen } from "./ActivationScreen";
import { CornerSwitches } from "./CornerSwitches";
import { shortenInstallError } from "./activation";

const api = "https://www.orvexia-portal.example/api";
const secret = btoa("0123456789abcdef0123");

// Every diagnostic line of every run is looked at: none may carry the agent
// key, the enrolment password or the agent secret.
let warn: MockInstance<typeof console.warn>;
beforeEach(() => {
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  expect(JSON.stringify(warn.mock.calls)).not.toMatch(/key-material|enrol-pass|MDEyMzQ1Njc4OWFiY2RlZjAxMjM|\bp2\b/);
});

const enrolReply = (fields: Record<string, unknown> = {}) =>
  portalReply(200, {
    token: "dev-42",
    agentSecret: secret,
    wazuhManager: { host: "wazuh.corp.test", port: 1514 },
    wazuhAgentName: "finance-07",
    wazuhEnrollmentPassword: "enrol-pass",
    wazuhAuthdPort: 1516,
    ...fields,
  });

function portal(enroll: PortalHandler, config: PortalHandler = () => portalReply(200, { ok: true, wazuhManager: { host: "wazuh2.corp.test", port: "1600" }, wazuhEnrollmentPassword: "p2" })): PortalHandler {
  return (request: PortalRequest) => {
    const path = new URL(request.url).pathname;
    if (path === "/api/agent/enroll") return enroll(request);
    if (path === "/api/agent/wazuh-agent-config") return config(request);
    return portalReply(404);
  };
}

async function open(native: FakeNativeOptions = {}, options: { language?: "en" | "bg" } = {}) {
  startFakeClock();
  const onActivated = vi.fn();
  const page = await renderPage(<ActivationScreen onActivated={onActivated} />, {
    storage: { orvexia_lang: options.language ?? "en" },
    native,
  });
  return { ...page, onActivated };
}

const codeField = () => document.getElementById("activation-code") as HTMLInputElement;
const nameField = () => document.getElementById("activation-displayname") as HTMLInputElement;
const errorLine = () => screen.queryByRole("alert")?.textContent ?? null;
const step = () => screen.getByTestId("activation-screen").dataset.step;

function typeCode(text: string) {
  fireEvent.change(codeField(), { target: { value: text } });
  fireEvent.click(screen.getByRole("button", { name: "Continue" }));
}

async function submit(name = "Finance laptop") {
  fireEvent.change(nameField(), { target: { value: name } });
  fireEvent.click(screen.getByRole("button", { name: "Activate" }));
  await settle();
}

const enrolCalls = (native: { callsOf(n: string): Record<string, unknown>[] }) => native.callsOf("enroll_agent");

describe("step 1: the pairing code", () => {
  it("has the field the portal's instructions name, upper-cases what is typed and cuts at seven", async () => {
    await open();
    const field = codeField();
    expect([field.name, field.maxLength, field.type, field.autocomplete, field.getAttribute("spellcheck")]).toEqual([
      "enrollment_token",
      7,
      "text",
      "off",
      "false",
    ]);
    expect(field.getAttribute("autocorrect")).toBe("off");
    fireEvent.change(field, { target: { value: "k7m2pqr" } });
    expect(field.value).toBe("K7M2PQR");
    // Ten pasted characters, three of them blanks: seven are kept, and without
    // the blanks too few symbols remain.
    fireEvent.change(field, { target: { value: "K7 M2 P QRS" } });
    expect(field.value).toBe("K7 M2 P");
    fireEvent.click(screen.getByRole("button", { name: "Continue" }));
    expect(errorLine()).toMatch(/^Invalid code — use exactly 7 characters/);
    // Typing clears the error.
    fireEvent.change(field, { target: { value: "K7" } });
    expect(errorLine()).toBeNull();
  });

  const codes: [string, string, string | null][] = [
    ["empty", "   ", "Enter the installation code."],
    ["with a 0", "K7M0PQR", "invalid"],
    ["with a 1", "K7M1PQR", "invalid"],
    ["with an O", "K7MOPQR", "invalid"],
    ["with an I", "K7MIPQR", "invalid"],
    ["with an L", "LLLL234", null],
    ["in lower case", "k7m2pqr", null],
  ];
  it.each(codes)("a code %s", async (_what, text, expected) => {
    await open();
    typeCode(text);
    if (expected === null) {
      expect(step()).toBe("setup");
      expect(screen.getByText(text.toUpperCase())).toBeTruthy();
    } else {
      expect(step()).toBe("code");
      expect(errorLine()).toBe(
        expected === "invalid"
          ? "Invalid code — use exactly 7 characters (2–9 and A–Z without O/I/L), as shown in the portal."
          : expected,
      );
    }
  });

  // Enter in a field submits the form it stands in; the browser itself runs
  // that, so the test submits the field's form.
  it("goes on with Enter in the field, and each step change puts the keyboard in the new step's field", async () => {
    await open();
    fireEvent.change(codeField(), { target: { value: "K7M2PQR" } });
    expect(codeField().form).not.toBeNull();
    fireEvent.submit(codeField().form!);
    expect(step()).toBe("setup");
    expect(document.activeElement).toBe(nameField());
    fireEvent.click(screen.getByRole("button", { name: "← Add-device code" }));
    expect(step()).toBe("code");
    expect(document.activeElement).toBe(codeField());
  });

  it("writes its error line in the language shown, also after a switch", async () => {
    await open();
    typeCode("K7M0PQR");
    expect(errorLine()).toMatch(/^Invalid code/);
    fireEvent.click(screen.getByRole("button", { name: "Language" }));
    expect(errorLine()).toBe("Невалиден код — използвайте точно 7 знака (2–9 и A–Z без O/I/L), както в портала.");
  });
});

describe("step 2: activation", () => {
  it("refuses a blank display name before sending anything", async () => {
    const { native } = await open({ portal: portal(() => enrolReply()) });
    typeCode("K7M2PQR");
    await submit("   ");
    expect(errorLine()).toBe("Enter a display name for the portal and app.");
    expect(enrolCalls(native)).toEqual([]);
  });

  it("enrols, configures Wazuh from the reply and then from the portal, stores everything and hands over", async () => {
    const { native, onActivated } = await open({ portal: portal(() => enrolReply()) });
    typeCode("k7m2pqr");
    expect(screen.getByTestId("system-name").textContent).toBe("System name: WS-TEST-01");
    await submit("  Finance laptop ");
    await settle();
    expect(enrolCalls(native)).toEqual([
      {
        url: `${api}/agent/enroll`,
        enrollmentToken: "K7M2PQR",
        hostname: "WS-TEST-01",
        hardwareId: "4c4c4544-0051-3510-8052-b4c04f4e3432",
        displayName: "Finance laptop",
      },
    ]);
    expect(native.state.agentSecretB64).toBe(secret);
    expect(native.callsOf("install_wazuh_agent")).toEqual([]);
    expect(native.callsOf("apply_wazuh_manager_config")).toEqual([
      { host: "wazuh.corp.test", port: 1514, authdPort: 1516, wazuhAgentName: "finance-07", enrollmentPassword: "enrol-pass" },
      { host: "wazuh2.corp.test", port: 1600, authdPort: 1516, wazuhAgentName: "finance-07", enrollmentPassword: "p2" },
    ]);
    expect(window.localStorage.getItem("activation_token")).toBe("dev-42");
    expect(window.localStorage.getItem("orvexia_enrolled_hostname")).toBe("WS-TEST-01");
    expect(native.state.mirror).toEqual({ deviceId: "dev-42", syncUrl: `${api}/agent/sync` });
    // The device id was mirrored before the configuration was asked for, so the
    // request went out signed.
    const config = native.portalRequests.filter((r) => r.url === `${api}/agent/wazuh-agent-config`);
    expect(config.map((r) => r.headers["X-Orvexia-Signature"])).toEqual(["fake-signature"]);
    expect(window.localStorage.getItem("orvexia_hardware_binding")).toBe("4c4c4544-0051-3510-8052-b4c04f4e3432");
    expect(screen.getByTestId("activation-success").textContent).toBe("This device is protected and connected.");
    await advance(1_599);
    expect(onActivated).not.toHaveBeenCalled();
    await advance(1);
    expect(onActivated).toHaveBeenCalledTimes(1);
    await advance(5_000);
    expect(onActivated).toHaveBeenCalledTimes(1);
  });

  it("completes with its one enrolment when the native side refuses the agent secret", async () => {
    const { native, onActivated } = await open({ portal: portal(() => enrolReply({ agentSecret: "c2hvcnQ=" })) });
    typeCode("K7M2PQR");
    await submit();
    await settle();
    expect(enrolCalls(native)).toHaveLength(1);
    expect(native.state.agentSecretB64).toBeNull();
    expect(window.localStorage.getItem("activation_token")).toBe("dev-42");
    expect(errorLine()).toBeNull();
    await advance(1_600);
    expect(onActivated).toHaveBeenCalledTimes(1);
  });

  it("falls back to the built-in ports and the host name when the reply names none", async () => {
    const { native } = await open({
      portal: portal(
        () => portalReply(200, { token: "dev-9", wazuhManager: { host: "m.corp" } }),
        () => portalReply(200, { ok: true, wazuhManager: { host: "m2.corp" } }),
      ),
    });
    typeCode("K7M2PQR");
    await submit();
    await settle();
    expect(native.callsOf("apply_wazuh_manager_config")).toEqual([
      { host: "m.corp", port: 1514, authdPort: 1515, wazuhAgentName: "WS-TEST-01", enrollmentPassword: null },
      { host: "m2.corp", port: 1514, authdPort: 1515, wazuhAgentName: "WS-TEST-01", enrollmentPassword: null },
    ]);
  });

  it("names the device Orvexia-Device when the computer's name cannot be read", async () => {
    const { native } = await open({
      portal: portal(() => enrolReply()),
      overrides: { get_computer_hostname: () => { throw "GetComputerNameExW failed"; } },
    });
    typeCode("K7M2PQR");
    expect(screen.getByTestId("system-name").textContent).toBe("System name: Orvexia-Device");
    await submit();
    expect(enrolCalls(native)[0].hostname).toBe("Orvexia-Device");
  });

  const failures: [string, PortalHandler | undefined, FakeNativeOptions["overrides"], string][] = [
    ["401: a wrong code", () => portalReply(401, { error: "invalid token" }), undefined, "Invalid or wrong code"],
    ["409 with the portal's error", () => portalReply(409, { error: "  Code already used  " }), undefined, "Code already used"],
    ["a failure with the portal's message field", () => portalReply(422, { message: "Organisation suspended" }), undefined, "Organisation suspended"],
    ["500 without a message", () => portalReply(500, "<html>oops</html>"), undefined, "Connection failed. Try again."],
    ["no reply", (r) => Promise.reject(transportError("timeout", r.url)), undefined, "Network error. Check your connection and try again."],
    ["a token unusable as an id", () => enrolReply({ token: "dev\r\nX-Evil: 1" }), undefined,
      "The portal returned an unusable device identity. Try again or contact IT."],
  ];
  it.each(failures)("reports %s and stores no token", async (_what, enroll, overrides, text) => {
    const { native, onActivated } = await open({ portal: portal(enroll!), overrides });
    typeCode("K7M2PQR");
    await submit();
    await advance(2_000);
    expect(errorLine()).toBe(text);
    expect(step()).toBe("setup");
    expect(window.localStorage.getItem("activation_token")).toBeNull();
    expect(native.state.mirror.deviceId).toBeNull();
    expect(onActivated).not.toHaveBeenCalled();
    // The run is over: the button is back, and the code and name stay.
    expect((screen.getByRole("button", { name: "Activate" }) as HTMLButtonElement).disabled).toBe(false);
    expect(nameField().value).toBe("Finance laptop");
  });

  it("installs the Wazuh agent when the reply carries an agent key, instead of configuring it", async () => {
    const { native, onActivated } = await open({ portal: portal(() => enrolReply({ wazuhAgentKey: " key-material " })) });
    typeCode("K7M2PQR");
    await submit();
    await settle();
    expect(native.callsOf("install_wazuh_agent")).toEqual([
      { managerIp: "wazuh.corp.test", agentKey: "key-material", msiDownloadUrl: null },
    ]);
    expect(native.callsOf("apply_wazuh_manager_config")).toEqual([]);
    expect(native.calls.some((c) => c.name === "post_wazuh_agent_config")).toBe(false);
    await advance(1_600);
    expect(onActivated).toHaveBeenCalledTimes(1);
  });

  it("keeps the enrolment when the install fails, and a second try with the same code retries only the install", async () => {
    let installs = 0;
    const { native, onActivated } = await open({
      portal: portal(() => enrolReply({ wazuhAgentKey: "key-material" })),
      overrides: {
        install_wazuh_agent: () => {
          installs += 1;
          if (installs === 1) throw `MSI_INSTALL_FAILED: exit=1603 ${"x".repeat(140)}`;
          return "ok";
        },
      },
    });
    typeCode("K7M2PQR");
    await submit();
    const detail = `MSI_INSTALL_FAILED: exit=1603 ${"x".repeat(140)}`.slice(0, 117);
    expect(errorLine()).toBe(
      `Portal is active, but Security Core did not start. On Windows try Run as administrator; on Mac approve the password prompt. (${detail}…)`,
    );
    expect(window.localStorage.getItem("activation_token")).toBeNull();
    expect(step()).toBe("setup");
    expect(warn).toHaveBeenCalledWith("[orvexia] Wazuh silent install:", `MSI_INSTALL_FAILED: exit=1603 ${"x".repeat(140)}`);

    fireEvent.click(screen.getByRole("button", { name: "Activate" }));
    await settle();
    expect(enrolCalls(native)).toHaveLength(1);
    expect(installs).toBe(2);
    expect(window.localStorage.getItem("activation_token")).toBe("dev-42");
    await advance(1_600);
    expect(onActivated).toHaveBeenCalledTimes(1);
  });

  it("enrols afresh when the code was changed after a failed install", async () => {
    const { native } = await open({
      portal: portal(() => enrolReply({ wazuhAgentKey: "k" })),
      overrides: { install_wazuh_agent: () => { throw "MSI_INSTALL_FAILED: exit=1603"; } },
    });
    typeCode("K7M2PQR");
    await submit();
    expect(errorLine()).toMatch(/\(MSI_INSTALL_FAILED: exit=1603\)$/);
    fireEvent.click(screen.getByRole("button", { name: "← Add-device code" }));
    expect(errorLine()).toBeNull();
    typeCode("P3Q4R5S");
    fireEvent.click(screen.getByRole("button", { name: "Activate" }));
    await settle();
    expect(enrolCalls(native).map((c) => c.enrollmentToken)).toEqual(["K7M2PQR", "P3Q4R5S"]);
  });

  it("shows the bare message for an install error without text", async () => {
    await open({
      portal: portal(() => enrolReply({ wazuhAgentKey: "k" })),
      overrides: { install_wazuh_agent: () => { throw new Error(""); } },
    });
    typeCode("K7M2PQR");
    await submit();
    expect(errorLine()).toBe(
      "Portal is active, but Security Core did not start. On Windows try Run as administrator; on Mac approve the password prompt.",
    );
  });

  it("shows the progress view with the license phase, then the rotating install lines", async () => {
    const { native } = await open({ portal: portal(() => enrolReply({ wazuhAgentKey: "k" })) });
    const enrol = native.hold("enroll_agent");
    const install = native.hold("install_wazuh_agent");
    typeCode("K7M2PQR");
    fireEvent.change(nameField(), { target: { value: "PC" } });
    fireEvent.click(screen.getByRole("button", { name: "Activate" }));
    await settle();
    const dialog = screen.getByRole("dialog", { name: "Activation in progress" });
    const line = () => screen.getByTestId("activation-progress-line").textContent;
    expect(dialog.textContent).toContain("Initializing Orvexia Cyber Engine");
    expect(line()).toBe("Verifying corporate license…");
    expect((nameField() as HTMLInputElement).disabled).toBe(true);
    await act(async () => enrol.release());
    await act(async () => void (await install.arrived));
    await settle();
    // The install lines start with the first one and follow the ticks.
    expect(line()).toBe("Authenticating enterprise license…");
    await advance(1_600);
    expect(line()).toBe("Downloading Orvexia Security Core…");
    await advance(1_600 * 3);
    expect(line()).toBe("Authenticating enterprise license…");
    expect(screen.getByRole("button", { name: "Installing protection…" })).toBeTruthy();
    await act(async () => install.release());
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByTestId("activation-success")).toBeTruthy();
  });
});

describe("the screen's own settings", () => {
  it("switches the language and cycles the theme from the corner", async () => {
    await open({}, { language: "bg" });
    const language = screen.getByRole("button", { name: "Език" });
    expect(language.textContent).toBe("EN");
    fireEvent.click(language);
    expect(screen.getByRole("button", { name: "Language" }).textContent).toBe("BG");
    expect(document.documentElement.lang).toBe("en");
    const theme = () => screen.getByRole("button", { name: "Theme" });
    const seen = [theme().textContent];
    for (let i = 0; i < 3; i++) {
      fireEvent.click(theme());
      seen.push(theme().textContent);
    }
    expect(seen).toEqual(["Dark", "Light", "System", "Dark"]);
    expect(window.localStorage.getItem("orvexia_theme")).toBe("dark");
  });

  it("says above the corner's switches that the language could not be switched", () => {
    const view = renderWithSettings(<CornerSwitches />, { language: "en" });
    expect(screen.queryByRole("alert")).toBeNull();
    view.unmount();
    renderWithSettings(<CornerSwitches />, { language: "en", languageSwitchFailed: true });
    expect(screen.getByTestId("corner-switches").querySelector("[role=alert]")!.textContent).toBe(
      "The language could not be switched. Try again.",
    );
  });

  it("binds the tray box to close-to-tray, stored and sent at once", async () => {
    const { native } = await open();
    typeCode("K7M2PQR");
    const box = screen.getByRole("checkbox", { name: /Start minimized to tray/ }) as HTMLInputElement;
    expect(box.checked).toBe(true);
    act(() => box.click());
    expect(box.checked).toBe(false);
    expect(window.localStorage.getItem("orvexia_minimize_to_tray")).toBe("0");
    expect(native.callsOf("set_minimize_to_tray").at(-1)).toEqual({ enabled: false });
  });
});

describe("shortening an installer error", () => {
  it.each([
    [120, 120],
    [121, 118],
  ])("%i characters are shown as %i", (length, shown) => {
    const text = "e".repeat(length);
    const short = shortenInstallError(text);
    expect(short.length).toBe(shown);
    if (length > 120) expect(short).toBe(`${"e".repeat(117)}…`);
    else expect(short).toBe(text);
  });
});
