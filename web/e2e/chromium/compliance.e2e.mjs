// The NIS2 compliance page and the NIS2 handbook in Chromium, in both languages
// and themes: the manager's sign-in, each tab, a measure's notes saved, the
// handbook's contents and its print form (the toolbar and the shell left out).
// A scripted portal answers the enrolled device's reads and the client API.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { artifacts, atRest as settled, k_looks as looks, portalReply as reply, startChromium } from "./harness.mjs";
import { refusedMessages } from "../probes.mjs";

let run;
before(async () => {
  run = await startChromium();
});
after(async () => {
  await run?.stop();
});

const texts = {
  en: { signIn: "Sign in", signOut: "Sign out", mfa: "This account requires MFA — sign in via the web portal.", save: "Save notes" },
  bg: { signIn: "Вход", signOut: "Изход", mfa: "Акаунтът изисква MFA — влезте през уеб портала.", save: "Запази бележки" },
};
const tabNames = {
  en: ["Overview", "Measures", "Incidents", "Risks", "Policies", "Suppliers", "Training"],
  bg: ["Обзор", "Мерки", "Инциденти", "Рискове", "Политики", "Доставчици", "Обучение"],
};

// The enrolled device's own requests get ordinary answers (a 404 to the sync
// would end the enrolment); the client API keeps one manager's session and the
// ten measures' notes.
function scriptedPortal() {
  const seen = [];
  const notes = new Map(Array.from({ length: 10 }, (_, i) => [i + 1, i === 0 ? "Board approved the risk policy" : ""]));
  const measureTitles = ["Risk analysis", "Incident handling", "Business continuity", "Supply chain", "Secure development", "Effectiveness", "Cyber hygiene", "Cryptography", "Access control", "MFA"];
  const handler = async (request) => {
    seen.push(request);
    const url = new URL(request.url);
    const route = url.pathname.replace(/^\/api\//, "");
    const body = request.body ? JSON.parse(request.body) : null;
    if (route === "agent/sync") return reply(200, { ok: true, deviceStatus: "SECURE", wazuh: { id: "001", name: "ws-01", status: "active" } });
    if (route.startsWith("agent/")) return reply(200, { ok: true });
    if (!route.startsWith("client/")) return reply(404, "");
    const what = route.slice("client/".length);
    if (what === "desktop-auth/login") {
      if (body.email === "mfa@orvexia-test.example") return reply(401, { error: "mfa_required" });
      if (body.email !== "manager@orvexia-test.example" || body.password !== "manager-pass") return reply(401, { error: "invalid_credentials" });
      return reply(200, {
        token: "e2e-manager-token",
        user: { id: "u1", email: body.email, name: "Mira Manager", role: "CLIENT_ADMIN" },
        organization: { id: "org-1", name: "Orvexia Test Organisation Ltd", slug: "orvexia-test" },
      });
    }
    if (request.headers.Authorization !== "Bearer e2e-manager-token") return reply(401, { ok: false });
    switch (`${request.method} ${what}`) {
      case "POST desktop-auth/logout":
        return reply(200, { ok: true });
      case "GET nis2-compliance":
        return reply(200, { overallScore: 62, measuresCompleted: 6, evidenceCoverage: 48 });
      case "GET nis2-measures":
        return reply(
          200,
          [...notes].map(([n, text]) => ({
            measureNumber: n,
            title: measureTitles[n - 1],
            status: n <= 6 ? "APPROVED" : n === 9 ? "NOT_STARTED" : "IN_PROGRESS",
            score: n === 9 ? null : 40 + n * 5,
            notes: text,
          })),
        );
      case "POST nis2-measures":
        notes.set(body.measureNumber, body.notes);
        return reply(200, { ok: true });
      case "GET incidents":
        return reply(200, [
          { id: "i1", title: "Phishing campaign against finance staff", severity: "HIGH", status: "OPEN" },
          { id: "i2", title: "Ransomware on a file server — contained", severity: "CRITICAL", status: "RESOLVED" },
        ]);
      case "GET risks":
        return reply(200, [
          { id: "r1", title: "Unpatched VPN appliance", category: "Technical", riskScore: 16 },
          { id: "r2", title: "Single administrator for the ERP", category: "Organisational", riskScore: 9 },
        ]);
      case "GET nis2-policy-uploads":
        return reply(200, [
          { measureNumber: 1, fileName: "information-security-policy-v3.pdf" },
          { measureNumber: 2, fileName: "incident-response-plan.docx" },
        ]);
      case "GET suppliers":
        return reply(200, [
          { id: "s1", name: "Cloud Hosting EOOD", criticality: "CRITICAL" },
          { id: "s2", name: "Payroll Services AD", criticality: "HIGH" },
        ]);
      case "GET training":
        return reply(200, [
          { id: "t1", userName: "Ana Petrova", trainingType: "Phishing awareness" },
          { id: "t2", userName: "Georgi Ivanov", trainingType: "Incident reporting" },
        ]);
      default:
        return reply(404, { ok: false });
    }
  };
  return { handler, seen, notes };
}

const ready = async (page) => {
  await page.waitForFunction(() => document.getElementById("orvexia-splash") === null, null, { timeout: 15_000 });
  await page.waitForSelector(".orvexia-app-shell");
  await settled(page);
};

async function openEnrolled({ look, width = 1280, height = 800, portal }) {
  const view = await run.open({
    width,
    height,
    colorScheme: look.theme,
    storage: {
      orvexia_eula_accepted_v1: "1",
      orvexia_lang: look.lang,
      orvexia_theme: look.theme,
      "orvexia-sidebar-collapsed": "0",
      activation_token: "dev-e2e",
    },
    portal: portal.handler,
  });
  await ready(view.page);
  return view;
}

// The shell switches pages on the navigation event; React renders it in a task
// of its own.
const goTo = async (page, target) => {
  await page.evaluate(async (p) => {
    window.dispatchEvent(new CustomEvent("orvexia:navigate-page", { detail: { page: p } }));
    await new Promise((r) => setTimeout(r, 50));
    await new Promise((r) => requestAnimationFrame(r));
  }, target);
  await settled(page);
};

const noOverflow = (page) =>
  page.evaluate(() => {
    const scroll = document.querySelector("[data-testid=shell-scroll]");
    return document.documentElement.scrollWidth <= window.innerWidth && scroll.scrollWidth <= scroll.clientWidth;
  });

for (const look of looks) {
  test(`compliance, ${look.name}: sign-in errors, each tab, a note saved, sign-out`, async () => {
    const portal = scriptedPortal();
    const view = await openEnrolled({ look, portal });
    const { page } = view;
    const shot = (state) => view.screenshot(`compliance-1280-${look.name}-${state}`);
    const t = texts[look.lang];
    await goTo(page, "compliance");
    await page.locator("input[type=email]").waitFor();
    await shot("sign-in");

    await page.locator("input[type=email]").fill("mfa@orvexia-test.example");
    await page.locator("input[type=password]").fill("manager-pass");
    await page.getByRole("button", { name: t.signIn, exact: true }).click();
    assert.equal(await page.getByRole("alert").textContent(), t.mfa);
    await shot("sign-in-mfa");

    await page.locator("input[type=email]").fill("manager@orvexia-test.example");
    await page.getByRole("button", { name: t.signIn, exact: true }).click();
    await page.getByRole("tablist").waitFor();
    assert.equal(await page.locator("input[type=password]").count(), 0);
    await page.getByText("Orvexia Test Organisation Ltd").waitFor();

    const tabIds = ["overview", "measures", "incidents", "risks", "policies", "suppliers", "training"];
    for (const [index, name] of tabNames[look.lang].entries()) {
      await page.getByRole("tab", { name, exact: true }).click();
      await page.waitForFunction(() => !document.querySelector("[role=tabpanel] [role=status]"));
      assert.equal(await page.getByRole("tab", { name, exact: true }).getAttribute("aria-selected"), "true");
      assert.equal(await noOverflow(page), true, name);
      // The tabs' colours fade (a short transition): shoot the finished state.
      await settled(page);
      await shot(`tab-${index + 1}-${tabIds[index]}`);
    }
    const reads = portal.seen.filter((r) => r.url.includes("/api/client/") && r.method === "GET").map((r) => new URL(r.url).pathname);
    assert.deepEqual(reads, [
      "/api/client/nis2-compliance",
      "/api/client/nis2-measures",
      "/api/client/incidents",
      "/api/client/risks",
      "/api/client/nis2-policy-uploads",
      "/api/client/suppliers",
      "/api/client/training",
    ]);

    await page.getByRole("tab", { name: tabNames[look.lang][1], exact: true }).click();
    const note = page.locator("[role=tabpanel] textarea").nth(6);
    await note.fill("Phishing training booked for all staff in March");
    await page.locator("[role=tabpanel] article").nth(6).getByRole("button", { name: t.save }).click();
    // The confirmation stands in the saved measure's card.
    await page.locator("[role=tabpanel] article").nth(6).locator("[data-save-outcome=saved]").waitFor();
    await page.waitForFunction(() => !document.querySelector("[role=tabpanel] [role=status]:not([data-save-outcome])"));
    assert.equal(await page.locator("[role=tabpanel] [data-save-outcome]").count(), 1);
    assert.equal(portal.notes.get(7), "Phishing training booked for all staff in March");
    assert.equal(await page.locator("[role=tabpanel] textarea").nth(6).inputValue(), "Phishing training booked for all staff in March");
    // The saved field has the focus back after the list was drawn again.
    assert.equal(await page.evaluate(() => document.activeElement === document.querySelectorAll("[role=tabpanel] textarea")[6]), true);
    await settled(page);
    await shot("measures-saved");

    // The window at the shell's narrowest width with the rail: nothing
    // overflows.
    await page.setViewportSize({ width: 900, height: 700 });
    await settled(page);
    assert.equal(await noOverflow(page), true);
    await page.evaluate(() => document.querySelector("[data-testid=shell-scroll]").scrollTo(0, 0));
    await view.screenshot(`compliance-900-${look.name}-measures`);

    await page.getByRole("button", { name: t.signOut }).click();
    await page.locator("input[type=password]").waitFor();
    assert.equal(await page.evaluate(() => window.__orvexiaFake.state.managerToken), null);
    assert.deepEqual(refusedMessages(view.consoleMessages), []);
    assert.deepEqual(view.consoleMessages.filter((m) => m.startsWith("pageerror")), []);
    await view.context.close();
  });

  test(`handbook, ${look.name}: contents, a chapter reached, the portal link, and its print form`, async () => {
    const portal = scriptedPortal();
    const view = await openEnrolled({ look, portal });
    const { page } = view;
    const shot = (state) => view.screenshot(`handbook-1280-${look.name}-${state}`);
    await goTo(page, "handbook");
    await page.locator("#nis2-print-root").waitFor();
    assert.equal(await noOverflow(page), true);
    await shot("top");

    const links = page.locator("#nis2-print-root nav a");
    assert.equal(await links.count(), 11);
    await links.nth(8).click();
    // The chapter arrives at the top of the scrolling area.
    await page.waitForFunction(() => {
      const scroll = document.querySelector("[data-testid=shell-scroll]").getBoundingClientRect();
      const chapter = document.getElementById("handbook-devices-sca-vuln").getBoundingClientRect();
      return Math.abs(chapter.top - scroll.top - 24) <= 4;
    });
    assert.equal(await page.evaluate(() => document.activeElement.id), "handbook-devices-sca-vuln");
    assert.equal(await page.evaluate(() => location.hash), "");
    const related = await page.locator("#handbook-devices-sca-vuln [data-testid=related-measures]").textContent();
    assert.equal(related, look.lang === "en" ? "Related measures (Art. 21): 5" : "Свързани мерки (чл. 21): 5");
    await shot("chapter");

    await page.getByRole("button", { name: look.lang === "en" ? "Open web portal" : "Отвори уеб портала" }).click();
    await page.waitForFunction(() => window.__orvexiaFake.state.opened.length === 1);
    const opened = await page.evaluate(() => window.__orvexiaFake.state.opened);
    assert.match(opened[0], new RegExp(`/dashboard/${look.lang}/compliance\\?tab=resources#nis2-handbook$`));

    // Print: the handbook alone, black on white, on as many sheets as it needs.
    await page.emulateMedia({ media: "print" });
    const printed = await page.evaluate(() => {
      const shown = (el) => !!el && getComputedStyle(el).display !== "none";
      const root = document.getElementById("nis2-print-root");
      const style = getComputedStyle(root);
      return {
        toolbar: shown(document.querySelector("[data-testid=handbook-toolbar]")),
        titleBar: shown(document.querySelector("[data-testid=title-bar]")),
        nav: shown(document.querySelector("nav:not(#nis2-print-root nav)")),
        root: [style.backgroundColor, style.color, style.borderTopWidth, style.paddingTop, style.borderRadius],
        chapters: [...root.querySelectorAll(":scope > article")].filter(shown).length,
        height: document.documentElement.scrollHeight,
      };
    });
    assert.deepEqual(printed.root, ["rgb(255, 255, 255)", "rgb(0, 0, 0)", "0px", "0px", "0px"]);
    assert.equal(printed.toolbar, false);
    assert.equal(printed.titleBar, false);
    assert.equal(printed.nav, false);
    assert.equal(printed.chapters, 11);
    assert.ok(printed.height > 5000, String(printed.height));
    await page.evaluate(() => window.scrollTo(0, 0));
    await view.screenshot(`handbook-1280-${look.name}-print`);
    const pdf = await page.pdf({ format: "A4", printBackground: true });
    const pdfFile = path.join(artifacts, `page-chromium-handbook-${look.name}.pdf`);
    fs.writeFileSync(pdfFile, pdf);
    const sheets = (pdf.toString("latin1").match(/\/Type\s*\/Page[^s]/g) ?? []).length;
    assert.ok(sheets >= 10, `${sheets} sheets`);
    await page.emulateMedia({ media: "screen" });

    assert.deepEqual(refusedMessages(view.consoleMessages), []);
    await view.context.close();
  });
}

test("handbook at 600 px: the bottom bar's layout, no overflow", async () => {
  for (const look of looks) {
    const view = await openEnrolled({ look, width: 600, portal: scriptedPortal() });
    await goTo(view.page, "handbook");
    assert.equal(await noOverflow(view.page), true);
    await view.screenshot(`handbook-600-${look.name}`);
    await view.context.close();
  }
});
