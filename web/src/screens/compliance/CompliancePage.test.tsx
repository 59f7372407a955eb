import { act, fireEvent, screen, within } from "@testing-library/react";
import { useState, type ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { ManagerAuthProvider } from "../../agent/ManagerAuthProvider";
import type { PortalHttpResult } from "../../native/commands";
import { k_manager_session_meta_key } from "../../portal/managerSession";
import { useSettings } from "../../settings/SettingsProvider";
import { settle } from "../../testing/clock";
import { portalReply, transportError, type PortalRequest } from "../../testing/fakeNative";
import { installFake, renderPage } from "../../testing/render";
import { CompliancePage } from "./CompliancePage";

const api = "https://www.orvexia-portal.example/api/client";
const web = "https://www.orvexia-portal.example/dashboard";
const user = { id: "u1", email: "manager@corp.example" };
const organization = { id: "org-1", name: "Corp Ltd" };

type Answer = PortalHttpResult | Promise<PortalHttpResult>;

// The portal's client routes as the page meets them: one account, the MFA
// account, bearer tokens, the measures' notes kept, and per path an answer
// the test puts in place of the route's own.
function clientPortal() {
  const notes = new Map<number, string>([
    [1, "Risk policy v2 approved"],
    [2, ""],
  ]);
  const replaced = new Map<string, (request: PortalRequest) => Answer>();
  const requests: { method: string; path: string; body: unknown; bearer: string | undefined }[] = [];
  const lists: Record<string, unknown> = {
    incidents: [{ id: "i1", title: "Phishing wave", severity: "HIGH", status: "OPEN" }],
    risks: [{ id: "r1", title: "Unpatched VPN", category: "Technical", riskScore: 12 }],
    "nis2-policy-uploads": [{ measureNumber: 1, fileName: "risk-policy.pdf" }, { measureNumber: 7 }],
    suppliers: [{ id: "s1", name: "Hosting Co", criticality: "critical" }],
    training: [{ id: "t1", userName: "Ana Petrova", trainingType: "Phishing awareness" }],
  };
  const handler = (request: PortalRequest): Answer => {
    const path = request.url.slice(api.length + 1);
    const body = request.body === null ? null : JSON.parse(request.body);
    const bearer = request.headers.Authorization;
    requests.push({ method: request.method, path, body, bearer });
    const replacement = replaced.get(`${request.method} ${path}`);
    if (replacement) return replacement(request);
    if (path === "desktop-auth/login") {
      if (body.email === "mfa@corp.example") return portalReply(401, { error: "mfa_required" });
      if (body.email !== user.email || body.password !== "pw") return portalReply(401, { error: "invalid_credentials" });
      return portalReply(200, { token: "tok-1", user, organization });
    }
    if (bearer !== "Bearer tok-1") return portalReply(401, { ok: false });
    if (path === "desktop-auth/logout") return portalReply(200, { ok: true });
    if (path === "nis2-compliance") return portalReply(200, { overallScore: 64, measuresCompleted: 4, evidenceCoverage: 55 });
    if (path === "nis2-measures" && request.method === "POST") {
      notes.set(body.measureNumber, body.notes);
      return portalReply(200, { ok: true });
    }
    if (path === "nis2-measures") {
      return portalReply(
        200,
        [...notes].map(([n, text]) => ({ measureNumber: n, status: n === 1 ? "APPROVED" : "IN_PROGRESS", score: n === 1 ? 90 : null, notes: text })),
      );
    }
    if (path in lists) return portalReply(200, lists[path]);
    return portalReply(404, "");
  };
  return {
    handler,
    requests,
    notes,
    lists,
    replace: (key: string, answer: ((request: PortalRequest) => Answer) | undefined) =>
      answer ? replaced.set(key, answer) : replaced.delete(key),
    gets: () => requests.filter((r) => r.method === "GET").map((r) => r.path),
  };
}

// A reply the test hands out when it wants.
function deferred() {
  let resolve!: (reply: PortalHttpResult) => void;
  const promise = new Promise<PortalHttpResult>((r) => (resolve = r));
  return { promise, resolve };
}

let setLanguage: (language: "bg" | "en") => void;
function LanguageHandle() {
  setLanguage = useSettings().setLanguage;
  return null;
}

// The shell shows the page or another one; the manager's session stays.
let showPage: (shown: boolean) => void;
function PageSlot({ children }: { children: ReactNode }) {
  const [shown, setShown] = useState(true);
  showPage = setShown;
  return shown ? children : null;
}

async function openPage({ signedIn = true, language = "en" } = {}) {
  const portal = clientPortal();
  const navigate = vi.fn();
  const storage: Record<string, string> = { orvexia_lang: language };
  if (signedIn) storage[k_manager_session_meta_key] = JSON.stringify({ user, organization });
  const view = await renderPage(
    <ManagerAuthProvider>
      <LanguageHandle />
      <PageSlot>
        <CompliancePage navigate={navigate} />
      </PageSlot>
    </ManagerAuthProvider>,
    { storage, native: { portal: portal.handler, state: { managerToken: signedIn ? "tok-1" : null } } },
  );
  await settle();
  return { ...view, portal, navigate };
}

const tab = (name: string) => screen.getByRole("tab", { name });
const panel = () => screen.getByRole("tabpanel");
const alertText = () => screen.queryByRole("alert")?.textContent ?? null;

async function showTab(name: string) {
  fireEvent.click(tab(name));
  await settle();
}

async function signIn(email: string, password: string) {
  fireEvent.change(screen.getByLabelText("Email"), { target: { value: email } });
  fireEvent.change(screen.getByLabelText("Password"), { target: { value: password } });
  fireEvent.submit(screen.getByRole("button", { name: "Sign in" }).closest("form")!);
  await settle();
}

describe("the manager's sign-in", () => {
  it("shows the spinner while the kept session is read, then the form", async () => {
    const fake = installFake({ portal: clientPortal().handler });
    const hold = fake.hold("read_manager_session_token");
    await renderPage(
      <ManagerAuthProvider>
        <CompliancePage navigate={vi.fn()} />
      </ManagerAuthProvider>,
      { storage: { orvexia_lang: "en" }, native: fake },
    );
    expect(screen.getByRole("status").textContent).toBe("Loading…");
    hold.resolveWith(null);
    await settle();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("NIS2 compliance");
    expect(screen.getByText("Sign in with your organization manager account")).toBeTruthy();
    expect(screen.getByLabelText("Email").getAttribute("autocomplete")).toBe("username");
    expect(screen.getByLabelText("Password").getAttribute("autocomplete")).toBe("current-password");
  });

  it.each([
    ["an MFA account", "mfa@corp.example", "pw", "This account requires MFA — sign in via the web portal."],
    ["a wrong password", user.email, "wrong", "Invalid email or password."],
  ])("%s: its error line, and the form stays", async (_what, email, password, text) => {
    await openPage({ signedIn: false });
    await signIn(email, password);
    expect(alertText()).toBe(text);
    expect((screen.getByLabelText("Email") as HTMLInputElement).value).toBe(email);
    expect(screen.getByRole("button", { name: "Sign in" })).toBeTruthy();
    // The line follows a switch of language.
    act(() => setLanguage("bg"));
    expect(alertText()).toBe(email === user.email ? "Невалиден имейл или парола." : "Акаунтът изисква MFA — влезте през уеб портала.");
  });

  it.each([
    ["a server error", () => portalReply(500, "")],
    ["a 201 without a token", () => portalReply(201, { token: "" })],
    ["no reply at all", (r: PortalRequest) => Promise.reject(transportError("timeout", r.url))],
  ])("%s reads as a failed sign-in", async (_what, answer) => {
    const { portal } = await openPage({ signedIn: false });
    portal.replace("POST desktop-auth/login", answer);
    await signIn(user.email, "pw");
    expect(alertText()).toBe("Invalid email or password.");
  });

  it("shows the signing-in state, then the organisation's data; the password is sent once and kept nowhere", async () => {
    const { portal, native } = await openPage({ signedIn: false });
    const late = deferred();
    portal.replace("POST desktop-auth/login", () => late.promise);
    await signIn(user.email, "pw");
    const busy = screen.getByRole("button", { name: "Signing in…" }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    portal.replace("POST desktop-auth/login", undefined);
    late.resolve(portalReply(200, { token: "tok-1", user, organization }));
    await settle();

    expect(screen.getByText("Corp Ltd")).toBeTruthy();
    expect(tab("Overview").getAttribute("aria-selected")).toBe("true");
    expect(portal.gets()).toEqual(["nis2-compliance"]);
    expect(portal.requests[0]).toMatchObject({ path: "desktop-auth/login", body: { email: user.email, password: "pw" } });
    // No token of an earlier session travels with the sign-in.
    expect(native.callsOf("portal_http_client_api")[0].managerToken).toBe("");
    expect(JSON.stringify({ ...window.localStorage })).not.toContain('"pw"');
    expect(native.state.managerToken).toBe("tok-1");
  });

  it("the handbook link leads to the handbook", async () => {
    const { navigate } = await openPage({ signedIn: false });
    fireEvent.click(screen.getByRole("button", { name: "NIS2 handbook" }));
    expect(navigate).toHaveBeenCalledWith("handbook");
  });
});

describe("the compliance tabs", () => {
  it("reads each tab from its own path and shows its records as text", async () => {
    const { portal } = await openPage();
    const figures = screen.getAllByTestId("overview-figure").map((f) => f.textContent);
    expect(figures).toEqual(["64%", "4", "55%"]);
    expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual([
      "Overview",
      "Measures",
      "Incidents",
      "Risks",
      "Policies",
      "Suppliers",
      "Training",
    ]);

    const cards: [tab: string, path: string, texts: string[]][] = [
      ["Incidents", "incidents", ["Create in portal", "Phishing wave", "HIGH · OPEN"]],
      ["Risks", "risks", ["Create in portal", "Unpatched VPN", "Technical · score 12"]],
      ["Policies", "nis2-policy-uploads", ["Measure 1 — risk-policy.pdf", "Measure 7 — —"]],
      ["Suppliers", "suppliers", ["Hosting Co", "critical"]],
      ["Training", "training", ["Ana Petrova", "Phishing awareness"]],
    ];
    for (const [name, path, texts] of cards) {
      await showTab(name);
      expect(portal.gets().at(-1), name).toBe(path);
      const shown = [...panel().querySelectorAll("button, h2, p")].map((e) => e.textContent);
      expect(shown, name).toEqual(texts);
      expect(tab(name).getAttribute("aria-selected")).toBe("true");
    }
    // Every read carried the manager's bearer token.
    expect(new Set(portal.requests.map((r) => r.bearer))).toEqual(new Set(["Bearer tok-1"]));
  });

  it("empty lists: the policies say so, the other tabs show nothing; a reply that is no list is empty", async () => {
    const { portal } = await openPage();
    portal.lists["nis2-policy-uploads"] = [];
    portal.lists.suppliers = { items: [{ name: "not a list" }] };
    await showTab("Policies");
    expect(panel().textContent).toBe("No records.");
    await showTab("Suppliers");
    expect(panel().textContent).toBe("");
  });

  it("an overview without figures shows the dashes", async () => {
    const { portal } = await openPage();
    portal.replace("GET nis2-compliance", () => portalReply(200, { evidenceCoverage: 10 }));
    await showTab("Measures");
    await showTab("Overview");
    expect(screen.getAllByTestId("overview-figure").map((f) => f.textContent)).toEqual(["—%", "—", "10%"]);
  });

  it.each([
    ["403 without error text", () => portalReply(403, { ok: false }), "You do not have access to this data."],
    ["502 without error text", () => portalReply(502, "<html>Bad gateway</html>"), "Could not load data from the portal. Try again or sign in again."],
    ["401 without error text", () => portalReply(401, { ok: false }), "Session expired. Sign out and sign in again."],
    ["the portal's own error", () => portalReply(409, { error: "organization_suspended" }), "organization_suspended"],
    ["a message with a 500", () => portalReply(500, { message: "maintenance until 14:00" }), "maintenance until 14:00"],
    [
      "no reply at all",
      (r: PortalRequest) => Promise.reject(transportError("dns", r.url)),
      `request failed: error sending request for url (${api}/risks): Could not resolve host: www.orvexia-portal.example`,
    ],
  ])("a failed read, %s, shows its line and keeps the tab's earlier data", async (_what, answer, text) => {
    const { portal } = await openPage();
    await showTab("Risks");
    portal.replace("GET risks", answer);
    await showTab("Training");
    await showTab("Risks");
    expect(alertText()).toBe(text);
    expect(within(panel()).getByText("Unpatched VPN")).toBeTruthy();
    // The next switch clears the line.
    portal.replace("GET risks", undefined);
    await showTab("Training");
    expect(alertText()).toBeNull();
  });

  it("a late answer of a tab left behind touches neither the spinner nor the error line of the tab shown", async () => {
    const { portal } = await openPage();
    const late = deferred();
    portal.replace("GET incidents", () => late.promise);
    await showTab("Incidents");
    expect(screen.getByRole("status").textContent).toBe("Loading data…");
    const slowRisks = deferred();
    portal.replace("GET risks", () => slowRisks.promise);
    await showTab("Risks");
    // The incidents' failure arrives while the risks are still loading.
    late.resolve(portalReply(403, { ok: false }));
    await settle();
    expect(alertText()).toBeNull();
    expect(screen.getByRole("status").textContent).toBe("Loading data…");
    slowRisks.resolve(portalReply(200, [{ title: "Shown risk", category: "Org", riskScore: 3 }]));
    await settle();
    expect(screen.queryByRole("status")).toBeNull();
    expect(within(panel()).getByText("Shown risk")).toBeTruthy();
    expect(alertText()).toBeNull();
  });

  it("a tab opened again shows the spinner at once, never for a frame the data of its last visit", async () => {
    const { portal } = await openPage();
    await showTab("Measures");
    expect(panel().querySelectorAll("textarea").length).toBe(2);
    await showTab("Risks");
    const reply = deferred();
    portal.replace("GET nis2-measures", () => reply.promise);
    // Every node the panel gains from the click on, whatever renders in between.
    const added: Node[] = [];
    const observer = new MutationObserver((records) => records.forEach((r) => added.push(...r.addedNodes)));
    observer.observe(panel(), { childList: true, subtree: true });
    fireEvent.click(tab("Measures"));
    await settle();
    observer.takeRecords().forEach((r) => added.push(...r.addedNodes));
    observer.disconnect();
    const shownFields = added.filter((n) => n instanceof Element && (n.matches("textarea") || n.querySelector("textarea")));
    expect(shownFields).toEqual([]);
    expect(screen.getByRole("status").textContent).toBe("Loading data…");
    reply.resolve(portalReply(200, [{ measureNumber: 1, status: "APPROVED", score: 90, notes: "fresh" }]));
    await settle();
    expect(screen.queryByRole("status")).toBeNull();
    expect(panel().querySelector("textarea")!.value).toBe("fresh");
  });

  it("an answer for the tab left behind still keeps its data, shown when the tab's next read fails", async () => {
    const { portal } = await openPage();
    const late = deferred();
    portal.replace("GET suppliers", () => late.promise);
    await showTab("Suppliers");
    await showTab("Training");
    late.resolve(portalReply(200, [{ name: "Late supplier", criticality: "low" }]));
    await settle();
    expect(within(panel()).queryByText("Late supplier")).toBeNull();
    portal.replace("GET suppliers", () => portalReply(503, ""));
    await showTab("Suppliers");
    expect(within(panel()).getByText("Late supplier")).toBeTruthy();
  });

  it("switching the language reloads the tab, and the links follow it", async () => {
    const { portal, native } = await openPage();
    await showTab("Risks");
    const reads = portal.gets().length;
    act(() => setLanguage("bg"));
    await settle();
    expect(portal.gets().length).toBe(reads + 1);
    expect(portal.gets().at(-1)).toBe("risks");
    fireEvent.click(screen.getByRole("button", { name: "Ново в портала" }));
    act(() => setLanguage("en"));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Create in portal" }));
    await showTab("Incidents");
    fireEvent.click(screen.getByRole("button", { name: "Create in portal" }));
    fireEvent.click(screen.getByRole("button", { name: "Web portal" }));
    await showTab("Measures");
    fireEvent.click(screen.getAllByRole("button", { name: "Upload in portal" })[0]);
    await settle();
    expect(native.state.opened).toEqual([
      `${web}/bg/risks/new`,
      `${web}/en/risks/new`,
      `${web}/en/security?tab=incidents`,
      `${web}/en/compliance`,
      `${web}/en/compliance?tab=measures`,
    ]);
  });

  it("the tab bar moves with the arrow keys, Home and End", async () => {
    await openPage();
    fireEvent.keyDown(tab("Overview"), { key: "ArrowLeft" });
    await settle();
    expect(tab("Training").getAttribute("aria-selected")).toBe("true");
    expect(document.activeElement).toBe(tab("Training"));
    fireEvent.keyDown(tab("Training"), { key: "ArrowRight" });
    fireEvent.keyDown(tab("Overview"), { key: "End" });
    fireEvent.keyDown(tab("Training"), { key: "Home" });
    await settle();
    expect(tab("Overview").getAttribute("aria-selected")).toBe("true");
    expect(screen.getAllByRole("tab").map((t) => t.tabIndex)).toEqual([0, -1, -1, -1, -1, -1, -1]);
  });

  it("signs out: the portal is told, the token is gone, the form is back", async () => {
    const { portal, native } = await openPage();
    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    await settle();
    expect(portal.requests.at(-1)).toMatchObject({ method: "POST", path: "desktop-auth/logout", bearer: "Bearer tok-1" });
    expect(native.state.managerToken).toBeNull();
    expect(window.localStorage.getItem(k_manager_session_meta_key)).toBeNull();
    expect(screen.getByLabelText("Password")).toBeTruthy();
  });
});

describe("the measures' notes", () => {
  const noteOf = (n: number) => screen.getByLabelText(`Measure ${n}`) as HTMLTextAreaElement;

  it("shows each measure with its status, score and notes, posts a note, then reads the list again", async () => {
    const { portal } = await openPage();
    await showTab("Measures");
    expect(panel().querySelector("p")?.textContent).toBe(
      "Official status and score are set by your provider after review. You can update notes here.",
    );
    expect(within(panel()).getAllByRole("heading").map((h) => h.textContent)).toEqual(["Measure 1", "Measure 2"]);
    expect(within(panel()).getByText("APPROVED · 90")).toBeTruthy();
    expect(within(panel()).getByText("IN_PROGRESS · —")).toBeTruthy();
    expect(noteOf(1).value).toBe("Risk policy v2 approved");

    fireEvent.change(noteOf(2), { target: { value: "Incident runbook drafted" } });
    const save = within(noteOf(2).closest("article")!).getByRole("button", { name: "Save notes" });
    fireEvent.click(save);
    await settle();
    const afterSave = portal.requests.slice(-2);
    expect(afterSave).toMatchObject([
      { method: "POST", path: "nis2-measures", body: { measureNumber: 2, notes: "Incident runbook drafted" } },
      { method: "GET", path: "nis2-measures" },
    ]);
    expect(portal.notes.get(2)).toBe("Incident runbook drafted");
    expect(noteOf(2).value).toBe("Incident runbook drafted");
    // The list was drawn anew; the manager is back in the field they saved,
    // and the confirmation stands beside it, in that measure's card alone.
    expect(document.activeElement).toBe(noteOf(2));
    expect(alertText()).toBeNull();
    expect(within(noteOf(2).closest("article")!).getByRole("status").textContent).toBe("Notes saved.");
    expect(within(noteOf(1).closest("article")!).queryByRole("status")).toBeNull();
    // Typing again takes the confirmation away: it no longer holds.
    fireEvent.change(noteOf(2), { target: { value: "Incident runbook drafted, v2" } });
    expect(screen.queryByText("Notes saved.")).toBeNull();
  });

  it.each([
    ["a refusal", () => portalReply(400, { error: "notes must be text" })],
    ["a 201", () => portalReply(201, { ok: true })],
    ["no reply", (r: PortalRequest) => Promise.reject(transportError("reset", r.url))],
  ])("a failed save (%s) says so and keeps the typed notes", async (_what, answer) => {
    const { portal } = await openPage();
    await showTab("Measures");
    portal.replace("POST nis2-measures", answer);
    fireEvent.change(noteOf(1), { target: { value: "Unsaved words" } });
    fireEvent.click(within(noteOf(1).closest("article")!).getByRole("button", { name: "Save notes" }));
    await settle();
    // Beside the measure being edited, not at the top of a long page.
    expect(within(noteOf(1).closest("article")!).getByRole("alert").textContent).toBe("Could not save.");
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    expect(screen.queryByText("Notes saved.")).toBeNull();
    expect(noteOf(1).value).toBe("Unsaved words");
    expect(document.activeElement).toBe(noteOf(1));
    expect(portal.gets().filter((p) => p === "nis2-measures")).toHaveLength(1);
  });

  // Found by number, whatever the page's language.
  const field = (n: number) => document.querySelector<HTMLTextAreaElement>(`textarea[data-measure="${n}"]`)!;
  const type = (n: number, text: string) => fireEvent.change(field(n), { target: { value: text } });
  const saveButton = (n: number) => within(field(n).closest("article")!).getAllByRole("button")[0];

  const reloads: [string, (portal: ReturnType<typeof clientPortal>) => Promise<void>][] = [
    [
      "saving another measure",
      async () => {
        type(1, "A, saved");
        fireEvent.click(saveButton(1));
        await settle();
      },
    ],
    [
      "switching the language",
      async () => {
        act(() => setLanguage("bg"));
        await settle();
      },
    ],
    [
      "another tab and back",
      async () => {
        await showTab("Overview");
        await showTab("Measures");
      },
    ],
    [
      "leaving the page and coming back",
      async () => {
        act(() => showPage(false));
        await settle();
        act(() => showPage(true));
        await settle();
        await showTab("Measures");
      },
    ],
  ];
  it.each(reloads)("keeps the notes typed and not saved over %s; the others follow the portal", async (_what, reload) => {
    const { portal } = await openPage();
    await showTab("Measures");
    type(2, "B, typed and not saved");
    // Changed in the web portal meanwhile, for the measure the manager has
    // not touched here (or, saving it, replaced by what was saved).
    portal.notes.set(1, "Changed in the web portal");
    await reload(portal);
    expect(field(2).value).toBe("B, typed and not saved");
    expect(field(1).value).toBe(portal.notes.get(1));
    expect(portal.notes.get(2)).toBe("");

    // Once saved, B is the portal's again.
    fireEvent.click(saveButton(2));
    await settle();
    expect(portal.notes.get(2)).toBe("B, typed and not saved");
    portal.notes.set(2, "Changed again in the web portal");
    // Overview and back, in whichever language the tabs are now.
    for (const index of [0, 1]) {
      fireEvent.click(screen.getAllByRole("tab")[index]);
      await settle();
    }
    expect(field(2).value).toBe("Changed again in the web portal");
  });

  it("a measure without a usable number can be read but not saved", async () => {
    const { portal } = await openPage();
    portal.replace("GET nis2-measures", () => portalReply(200, [{ measureNumber: "n/a", status: "OPEN", notes: "x" }]));
    await showTab("Measures");
    expect(within(panel()).getByRole("heading").textContent).toBe("Measure n/a");
    expect((screen.getByLabelText("Measure n/a") as HTMLTextAreaElement).disabled).toBe(true);
    expect((within(panel()).getByRole("button", { name: "Save notes" }) as HTMLButtonElement).disabled).toBe(true);
  });
});
