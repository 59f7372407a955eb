// Security Health in Chromium for an enrolled device: at risk with failing
// checks and deadlines overdue or due soon, fully secure, and its dialogs, in
// both languages and themes and at the shell's widths, with a screenshot of
// each. The portal's data are the test portal's own fixtures.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import * as fixtures from "../../../tools/test-portal/fixtures.mjs";
import { atRest, k_every_look, showPage, startChromium } from "./harness.mjs";
import { refusedMessages } from "../probes.mjs";

let run;
before(async () => {
  run = await startChromium();
});
after(async () => {
  await run?.stop();
});

// Bulgarian in the dark theme, English in the light one.
const k_looks = ["dark-bg", "light-en"].map((name) => {
  const [theme, lang] = name.split("-");
  return { name, lang, theme };
});

const k_device = "dev-e2e-health";
// The portal the build's page names (its test portal's port).
const k_portal_origin = `https://127.0.0.1:${process.env.ORVEXIA_E2E_PORTAL_PORT ?? "29443"}`;
// The fake host's posture passes every check; these fields replace its own.
const allOk = {};
const atRiskPosture = { firewall_ok: false, integrity_ok: false, integrity_dev_mode: true, integrity_status_code: "manifest_missing" };

const wazuh = {
  id: "017",
  name: "WS-TEST-01",
  status: "active",
  lastKeepAlive: new Date().toISOString(),
  ip: "192.0.2.24",
  version: "Wazuh v4.9.2",
  osName: "Microsoft Windows 11 Pro",
};

// The portal as the page reads it; `deadlines` and `summary` pick the data.
function portalFor({ deadlines = "fixtures", summary = "fixtures" } = {}) {
  const startedAt = Date.now();
  const reply = (body, status = 200) => ({ status, body: JSON.stringify(body) });
  return (request) => {
    const path = new URL(request.url).pathname;
    if (path.endsWith("/agent/sync")) return reply({ ok: true, deviceStatus: "SECURE", message: "ok", wazuh });
    if (path.endsWith("/stats")) return reply({ device: { id: k_device, hostname: "WS-TEST-01", displayName: null }, wazuh });
    if (path.endsWith("/nis2-summary")) return reply(fixtures.nis2Summary(new Set()));
    if (path.endsWith("/summary")) {
      if (summary === "clean") {
        return reply({
          ok: true,
          agent: { id: "017", name: "WS-TEST-01" },
          vulnerabilities: { bySeverity: { critical: 0, high: 0, medium: 0, low: 0 } },
          compliance: { totals: { pass: 40, fail: 0, invalid: 0, total: 40 } },
        });
      }
      return reply(fixtures.securitySummary(new Set(), { id: "017", name: "WS-TEST-01" }));
    }
    if (path.endsWith("/nis2-deadlines")) {
      if (deadlines === "none") return reply({ incidents: [] });
      if (deadlines === "404") return reply({ ok: false }, 404);
      const now = Date.now();
      return reply({
        incidents: fixtures.nis2Incidents(startedAt).map(({ deadlines: at, ...rest }) => ({ ...rest, deadlines: at(now) })),
      });
    }
    if (/\/logs$/.test(path)) return reply({ ok: true, alerts: fixtures.fixedAlerts(startedAt), retentionDays: 30 });
    return reply({ ok: true, path });
  };
}

// The page's own entry rise is over; the marks' few pulses are not waited for.
async function settled(page) {
  await page.waitForFunction(() => document.getElementById("orvexia-splash") === null, null, { timeout: 15_000 });
  await page.waitForSelector("[data-screen=security]");
  await page.waitForFunction(() =>
    document.getAnimations().every((a) => a.animationName !== "orvexia-view-enter" || a.playState !== "running"),
  );
}

async function openHealth({ look, posture, width = 1280, height = 800, portal = portalFor() }) {
  const view = await run.open({
    width,
    height,
    colorScheme: look.theme,
    storage: {
      orvexia_eula_accepted_v1: "1",
      orvexia_lang: look.lang,
      orvexia_theme: look.theme,
      activation_token: k_device,
      "orvexia-sidebar-collapsed": "0",
    },
    native: { state: { posture, mirror: { deviceId: k_device, syncUrl: null } } },
    portal,
  });
  const { page } = view;
  await page.waitForFunction(() => (document.getElementById("root")?.childElementCount ?? 0) > 0);
  await showPage(page, "security");
  await settled(page);
  // The checks have answered and the deadlines card has its data.
  await page.waitForFunction(() => /\S/.test(document.querySelector("[data-screen=security] > p:last-of-type")?.textContent ?? ""));
  await page.waitForFunction(() => {
    const card = document.querySelector("[data-testid=incident-deadlines]");
    return card && !/Loading deadlines…|Зарежда срокове…/.test(card.textContent);
  });
  return view;
}

const health = (page) =>
  page.evaluate(() => {
    const screen = document.querySelector("[data-screen=security]");
    const bar = screen.querySelector("[role=status][data-state]");
    const card = screen.querySelector("[data-testid=incident-deadlines]");
    const ring = card.parentElement.querySelector("span[aria-hidden]");
    return {
      state: bar.dataset.state,
      bar: bar.textContent,
      core: screen.querySelector("[data-testid=core-status]").dataset.status,
      failed: [...screen.querySelectorAll("li[data-check][data-status]")].map((li) => `${li.dataset.check}:${li.dataset.status}`),
      hero: !!screen.querySelector("[data-testid=fully-secure]"),
      urgent: card.dataset.urgent,
      pulse: ring ? getComputedStyle(ring).animationName : null,
      deadlines: [...card.querySelectorAll("[data-deadline] dd")].map((dd) => dd.textContent),
      detected: [...card.querySelectorAll("li p:nth-child(2)")].map((p) => p.textContent),
      links: [...card.querySelectorAll("a")].map((a) => a.getAttribute("href")),
      overflowX: document.documentElement.scrollWidth > window.innerWidth,
      clipped: [...screen.querySelectorAll("h1, h2, h3, button, p, dt, dd")]
        .filter((el) => el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).textOverflow !== "ellipsis")
        .map((el) => el.textContent.slice(0, 40)),
    };
  });

// The whole page, in a window as tall as the page is long.
async function screenshotWhole(view, name) {
  const { page } = view;
  const height = await page.evaluate(() => {
    const scroll = document.querySelector("[data-testid=shell-scroll]");
    return Math.ceil(scroll.scrollHeight + scroll.getBoundingClientRect().top);
  });
  await page.setViewportSize({ width: page.viewportSize().width, height });
  await page.waitForTimeout(100);
  await view.screenshot(name);
}

test("at risk: failing checks, the fixtures' vulnerabilities and deadlines overdue and due soon", async () => {
  // Both looks at the widest window; the rail and the bottom bar in one each.
  const runs = [
    [k_looks[0], 1280],
    [k_looks[1], 1280],
    [k_looks[0], 1000],
    [k_looks[1], 600],
  ];
  for (const [look, width] of runs) {
    const view = await openHealth({ look, posture: atRiskPosture, width });
    const shown = await health(view.page);
    const where = `${look.name} ${width}: ${JSON.stringify(shown)}`;
    assert.equal(shown.state, "at_risk", where);
    assert.equal(shown.core, "active", where);
    assert.deepEqual(shown.failed, ["firewall:issue", "integrity:warn"], where);
    assert.equal(shown.hero, false, where);
    assert.equal(shown.urgent, "true", where);
    assert.equal(shown.pulse, "pulse", where);
    const en = look.lang === "en";
    assert.ok(shown.deadlines.some((d) => d.startsWith(en ? "OVERDUE +" : "ПРОСРОЧЕН +")), where);
    assert.ok(shown.deadlines.some((d) => d.startsWith(en ? "DUE SOON " : "СКОРОШЕН СРОК ")), where);
    assert.ok(shown.deadlines.includes(en ? "FILED" : "ПОДАДЕН"), where);
    // The incident whose detection time does not parse.
    assert.ok(shown.detected.some((line) => line.startsWith(en ? "Detected — · LOW" : "Откриване — · LOW")), where);
    assert.ok(shown.links.includes(`${k_portal_origin}/admin/${look.lang}/incidents/INC%207%2F1`), where);
    assert.equal(shown.overflowX, false, where);
    assert.deepEqual(shown.clipped, [], where);
    await view.screenshot(`health-at-risk-${width}-${look.name}`);
    if (width === 1280) {
      await screenshotWhole(view, `health-at-risk-full-${look.name}`);
    }
    assert.deepEqual(refusedMessages(view.consoleMessages), []);
    await view.context.close();
  }
});

test("fully secure: every check passing, the portal in agreement, no incidents", async () => {
  for (const look of k_looks) {
    const view = await openHealth({ look, posture: allOk, portal: portalFor({ deadlines: "none", summary: "clean" }) });
    await view.page.waitForFunction(() => document.querySelector("[role=status][data-state]")?.dataset.state === "secure");
    const shown = await health(view.page);
    assert.equal(shown.core, "active");
    assert.equal(shown.hero, true);
    assert.deepEqual(shown.failed, []);
    assert.equal(shown.urgent, "false");
    assert.equal(shown.pulse, null);
    await view.screenshot(`health-secure-${look.name}`);
    await view.page.getByRole("button", { name: look.lang === "en" ? "View details" : "Виж детайли" }).click();
    await screenshotWhole(view, `health-secure-details-full-${look.name}`);
    assert.deepEqual(refusedMessages(view.consoleMessages), []);
    await view.context.close();
  }
});

test("the checks could not be run: the status bar and the checks' place say so", async () => {
  for (const look of k_looks) {
    const en = look.lang === "en";
    const view = await openHealth({ look, posture: allOk, portal: portalFor({ deadlines: "none", summary: "clean" }) });
    const { page } = view;
    await page.evaluate(() =>
      window.__orvexiaFake.override("get_security_posture_snapshot", () => {
        throw "spawn powershell: No such file or directory";
      }),
    );
    await page.getByRole("button", { name: en ? "Refresh checks" : "Обнови проверките" }).click();
    await page.waitForFunction(() => document.querySelector("[role=status][data-state]")?.dataset.state === "unavailable");
    const shown = await health(page);
    assert.equal(
      shown.bar,
      en ? "Your protection status could not be checked." : "Състоянието на защитата не можа да бъде проверено.",
    );
    assert.match(await page.locator("[data-testid=checks-failed]").textContent(), en ? /^The local checks could not be run/ : /^Локалните проверки не можаха/);
    assert.deepEqual(shown.failed, []);
    assert.equal(shown.hero, false);
    assert.deepEqual(shown.clipped, []);
    await screenshotWhole(view, `health-checks-failed-full-${look.name}`);
    assert.deepEqual(refusedMessages(view.consoleMessages), []);
    await view.context.close();
  }
});

// The dialog has risen into place.
const dialogShown = (page) =>
  page.waitForFunction(() => {
    const dialog = document.querySelector("[role=dialog]");
    return dialog && getComputedStyle(dialog).opacity === "1" && dialog.getAnimations().every((a) => a.playState === "finished");
  });

test("the remediation and guidance dialogs; the incident link goes to the system's browser", async () => {
  for (const look of k_looks) {
    const en = look.lang === "en";
    const view = await openHealth({ look, posture: atRiskPosture });
    const { page } = view;
    await page.getByRole("button", { name: en ? "Fix now" : "Поправи сега" }).first().click();
    const dialog = page.getByRole("dialog");
    await dialogShown(page);
    await view.screenshot(`health-remediation-${look.name}`);
    // Verifying a check that still fails keeps the dialog; one call only.
    const before = (await view.calls()).filter((c) => c.name === "get_security_posture_snapshot").length;
    await dialog.getByRole("button", { name: en ? "I applied this — verify again" : "Приложих това — провери отново" }).click();
    await page.waitForFunction(() => !document.querySelector("[role=dialog] button[aria-busy=true]"));
    assert.equal((await view.calls()).filter((c) => c.name === "get_security_posture_snapshot").length, before + 1);
    assert.equal(await dialog.count(), 1);
    await page.keyboard.press("Escape");
    assert.equal(await dialog.count(), 0);

    await page.getByRole("button", { name: en ? "How to fix" : "Как да оправя" }).first().click();
    await dialogShown(page);
    await view.screenshot(`health-guidance-${look.name}`);
    await page.mouse.click(5, 400);
    assert.equal(await dialog.count(), 0);

    await page.getByRole("link", { name: en ? "Open incident" : "Отвори инцидента" }).first().click();
    const opened = (await view.state()).opened;
    assert.equal(opened.length, 1);
    assert.match(opened[0], new RegExp(`^${k_portal_origin.replaceAll(".", "\\.")}/admin/${look.lang}/incidents/INC-2041$`));
    assert.equal(view.context.pages().length, 1, "no window of its own");
    // The card's outline keeps still when the system asks for less motion.
    await page.emulateMedia({ reducedMotion: "reduce" });
    assert.equal((await health(page)).pulse, "none");
    await view.context.close();
  }
});

test("a verification that could not run: the check keeps its place and its fix, the page says why", async () => {
  for (const look of k_every_look) {
    const en = look.lang === "en";
    const view = await openHealth({ look, posture: { disk_encrypted: false }, portal: portalFor({ deadlines: "none", summary: "clean" }) });
    const { page } = view;
    const cardTop = () => page.evaluate(() => document.querySelector("li[data-check=encryption]").getBoundingClientRect().top);
    await page.getByRole("button", { name: en ? "Fix now" : "Поправи сега" }).click();
    await dialogShown(page);
    const top = await cardTop();
    await page.evaluate(() =>
      window.__orvexiaFake.override("get_security_posture_snapshot", () => {
        throw "BLOCKING_JOIN_FAILED: x";
      }),
    );
    await page.getByRole("button", { name: en ? "I applied this — verify again" : "Приложих това — провери отново" }).click();
    await page.waitForSelector("[data-testid=checks-failed]");
    await page.waitForFunction(() => !document.querySelector("[role=dialog] button[aria-busy=true]"));
    const shown = await health(page);
    const where = `${look.name}: ${JSON.stringify(shown)}`;
    assert.equal(shown.state, "at_risk", where);
    assert.deepEqual(shown.failed, ["encryption:issue"], where);
    assert.equal(shown.hero, false, where);
    assert.deepEqual(shown.clipped, [], where);
    // Nothing above the notice moved: the card is where it was.
    assert.equal(await cardTop(), top, where);
    assert.equal(await page.getByRole("dialog").count(), 1);
    await view.screenshot(`health-verify-failed-dialog-${look.name}`);
    await page.keyboard.press("Escape");
    assert.match(
      await page.locator("[data-testid=checks-failed]").textContent(),
      en ? /^The local checks could not be run/ : /^Локалните проверки не можаха/,
    );
    await atRest(page);
    await screenshotWhole(view, `health-verify-failed-full-${look.name}`);
    assert.deepEqual(refusedMessages(view.consoleMessages), []);
    await view.context.close();
  }
});

test("the deadlines card on a 404", async () => {
  const view = await openHealth({ look: k_looks[1], posture: atRiskPosture, portal: portalFor({ deadlines: "404" }) });
  const card = view.page.locator("[data-testid=incident-deadlines]");
  assert.match(await card.textContent(), /Could not load deadlines/);
  await view.context.close();
});
