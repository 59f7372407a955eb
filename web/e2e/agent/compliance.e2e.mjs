// The NIS2 compliance page in the real agent against the test portal: an
// organisation manager signs in (the MFA account is turned away), opens each
// tab, writes a measure's notes, which the portal then holds for any client
// that asks, and signs out, after which the portal refuses the token. The
// handbook is opened from the page.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startAgent, waitFor } from "./harness.mjs";

let app;
before(async () => {
  app = await startAgent();
});
after(async () => {
  await app?.stop();
});

const manager = { email: "manager@orvexia-test.example", password: "manager-pass" };

const invoke = (command, args) => app.invoke(command, args);

const view = () =>
  app.run(`
    const panel = document.querySelector("[role=tabpanel]");
    return {
      shell: !!document.querySelector(".orvexia-app-shell"),
      signIn: !!document.querySelector("[data-screen=compliance] input[type=password]"),
      tabs: !!document.querySelector("[role=tablist]"),
      selected: (document.querySelector("[role=tab][aria-selected=true]") || {}).textContent || null,
      loading: !!(panel && panel.querySelector("[role=status]:not([data-save-outcome])")),
      notesFields: panel ? panel.querySelectorAll("textarea").length : 0,
      panel: panel ? panel.innerText : null,
      alert: (document.querySelector("[role=alert]") || {}).textContent || null,
      handbook: !!document.getElementById("nis2-print-root"),
    };`);

const goTo = (page) => app.goTo(page);
const clickButton = (text) =>
  app.run(
    `const b = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0]);
     if (!b) return "no button " + arguments[0];
     b.click();`,
    text,
  );
// Types as a user does: the value through the element's own setter, then the
// input event React listens to.
const type = (selector, value, index = 0) =>
  app.run(
    `const el = document.querySelectorAll(arguments[0])[arguments[2]];
     const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, "value").set.call(el, arguments[1]);
     el.dispatchEvent(new Event("input", { bubbles: true }));`,
    selector,
    value,
    index,
  );

const clientRequests = () => app.portal.requests().filter((r) => (r.route ?? "").startsWith("client-"));
// The portal records the raw header list: name, value, name, value…
const headerNames = (request) => request.headers.filter((_, i) => i % 2 === 0).map((k) => k.toLowerCase());
const header = (request, name) => {
  const at = headerNames(request).indexOf(name);
  return at === -1 ? undefined : request.headers[2 * at + 1];
};

async function signInAs(email) {
  await type("[data-screen=compliance] input[type=email]", email);
  await type("[data-screen=compliance] input[type=password]", manager.password);
  await app.run(`document.querySelector("[data-screen=compliance] button[type=submit]").click();`);
}

test("a manager signs in, works through the tabs, saves a measure's notes and signs out", async () => {
  await waitFor("the start page", () => app.run(`return document.getElementById("root").childElementCount > 0;`), 20000);
  await app.enrol("e2e-compliance", { lang: "en" });

  await goTo("compliance");
  await waitFor("the sign-in form", async () => (await view()).signIn);
  await app.screenshot("compliance-sign-in");

  await signInAs("mfa@orvexia-test.example");
  await waitFor("the MFA refusal", async () => (await view()).alert === "This account requires MFA — sign in via the web portal.");
  await signInAs(` ${manager.email.toUpperCase()} `);
  await waitFor("the data view", async () => {
    const v = await view();
    return v.tabs && !v.loading && v.panel !== null && v.panel.includes("%") && v;
  });
  const login = clientRequests().filter((r) => r.route === "client-login");
  assert.equal(login.length, 2);
  // No bearer token travels with a sign-in; no device header with any client request.
  for (const r of login) assert.equal(header(r, "authorization"), undefined);
  const sent = JSON.parse(Buffer.from(login[1].body, "base64").toString("utf8"));
  assert.deepEqual(sent, { email: manager.email.toUpperCase(), password: manager.password });
  await app.screenshot("compliance-overview");

  const tabs = [
    ["Measures", "Measure 10"],
    ["Incidents", "Create in portal"],
    ["Risks", " · score "],
    ["Policies", "Measure "],
    ["Suppliers", "Northwind Cloud Hosting"],
    ["Training", "Phishing awareness"],
  ];
  for (const [name, shows] of tabs) {
    assert.equal(await clickButton(name), null);
    const v = await waitFor(`the ${name} tab`, async () => {
      const now = await view();
      return now.selected === name && !now.loading && now.panel.includes(shows) && now;
    });
    assert.equal(v.alert, null, name);
    await app.screenshot(`compliance-${name.toLowerCase()}`);
  }
  const reads = clientRequests().filter((r) => r.method === "GET").map((r) => r.route);
  assert.deepEqual(reads, [
    "client-nis2-compliance",
    "client-nis2-measures",
    "client-incidents",
    "client-risks",
    "client-nis2-policy-uploads",
    "client-suppliers",
    "client-training",
  ]);
  for (const r of clientRequests().filter((r) => r.route !== "client-login")) {
    assert.match(header(r, "authorization") ?? "", /^Bearer \S+$/, r.route);
    assert.equal(headerNames(r).some((k) => k.startsWith("x-orvexia-")), false, r.route);
  }

  // Measure 4's notes, written and saved.
  const words = `Supplier security clauses added to 3 contracts (${new Date().toISOString()})`;
  assert.equal(await clickButton("Measures"), null);
  // The measures' own fields, not only the selected tab, before typing into one.
  await waitFor("the measures", async () => {
    const v = await view();
    return v.selected === "Measures" && !v.loading && v.notesFields > 3 && v;
  });
  await type("[role=tabpanel] textarea", words, 3);
  await app.run(`document.querySelectorAll("[role=tabpanel] article")[3].querySelector("button").click();`);
  await waitFor("the saved notes reloaded", async () => {
    const v = await view();
    if (v.loading) return false;
    return app.run(`return document.querySelectorAll("[role=tabpanel] textarea")[3].value === arguments[0];`, words);
  });
  assert.equal((await view()).alert, null);
  assert.equal(
    await app.run(`return document.querySelectorAll("[role=tabpanel] article")[3].querySelector("[data-save-outcome]")?.textContent ?? null;`),
    "Notes saved.",
  );
  const write = clientRequests().filter((r) => r.route === "client-nis2-measures-write");
  assert.equal(write.length, 1);
  assert.deepEqual(JSON.parse(Buffer.from(write[0].body, "base64").toString("utf8")), { measureNumber: 4, notes: words });
  await app.screenshot("compliance-measures-saved");

  // Another client of the portal reads the notes the page wrote.
  const other = await app.portal.request("POST", "/api/client/desktop-auth/login", { body: manager });
  const token = JSON.parse(other.text).token;
  const measures = await app.portal.request("GET", "/api/client/nis2-measures", { headers: { Authorization: `Bearer ${token}` } });
  assert.equal(JSON.parse(measures.text).find((m) => m.measureNumber === 4).notes, words);

  // The handbook, from the page's header.
  assert.equal(await clickButton("NIS2 handbook"), null);
  await waitFor("the handbook", async () => (await view()).handbook);
  await app.screenshot("handbook");
  await goTo("compliance");
  await waitFor("the data view again", async () => {
    const v = await view();
    return v.tabs && v.selected === "Overview" && !v.loading && v;
  });

  assert.equal(await clickButton("Sign out"), null);
  await waitFor("the sign-in form again", async () => (await view()).signIn);
  const logout = clientRequests().filter((r) => r.route === "client-logout");
  assert.equal(logout.length, 1);
  const pageToken = header(logout[0], "authorization");
  const refused = await app.portal.request("GET", "/api/client/risks", { headers: { Authorization: pageToken } });
  assert.equal(refused.status, 401);
  assert.deepEqual(await invoke("read_manager_session_token"), { v: null });
  // The password went to the portal and nowhere else.
  const storage = await app.run(`return JSON.stringify({ ...localStorage });`);
  assert.equal(storage.includes(manager.password), false);
  assert.equal(app.output().includes(manager.password), false);
});
