// The Signals and Tickets pages of an enrolled device in Chromium, under the
// agent's policy: a large list that stays windowed, the create-risk link, the
// PDF report made by the real PDF library (no eval under the policy) and read
// back with pdftotext, and the ticket views, in both languages and themes with
// a screenshot of each.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { artifacts, atRest, holdTimers, k_every_look, k_looks as looks, portalReply as reply, showPage, startChromium } from "./harness.mjs";
import { refusedMessages, signalFiltersProbe, violationsProbe, watchViolations } from "../probes.mjs";
import { fixedAlerts, generatedAlerts, seedTickets } from "../../../tools/test-portal/fixtures.mjs";

let run;
before(async () => {
  run = await startChromium();
});
after(async () => {
  await run?.stop();
});

// The portal of an enrolled device: sync and reads answered, the logs from
// `alerts`, and the tickets kept in memory; a ticket is created only once
// `createHeld`, when given, has settled.
function enrolledPortal({ alerts, createHeld }) {
  const base = Date.now();
  const tickets = seedTickets(base).map((t, i) => ({ id: `tk-${i + 1}`, ...t }));
  tickets[1].title = '<img src=x onerror="window.__pwned=1">';
  const created = [];
  const handler = async (request) => {
    const url = new URL(request.url);
    const p = url.pathname;
    if (p === "/api/agent/sync") return reply(200, { ok: true, deviceStatus: "SECURE", wazuh: { id: "001", name: "ws-01", status: "active" } });
    if (p.endsWith("/logs")) return reply(200, { ok: true, alerts, retentionDays: 30, windowHours: 720, maxRows: 15000 });
    if (p === "/api/agent/tickets" && request.method === "GET") {
      return reply(200, {
        tickets: tickets.map(({ comments, description, ...t }) => ({ ...t, commentCount: comments.length })),
      });
    }
    if (p === "/api/agent/tickets" && request.method === "POST") {
      await createHeld;
      const sent = JSON.parse(request.body);
      const ticket = { id: `tk-${tickets.length + 1}`, title: sent.title, description: sent.description, status: "OPEN", priority: "NORMAL", createdAt: new Date().toISOString(), comments: [] };
      tickets.unshift(ticket);
      created.push(sent);
      return reply(200, { ok: true, ticket });
    }
    if (p.startsWith("/api/agent/tickets/")) {
      const ticket = tickets.find((t) => t.id === decodeURIComponent(p.split("/").at(-1)));
      return ticket ? reply(200, { ticket }) : reply(404, { error: "not found" });
    }
    if (p.startsWith("/api/agent/device/")) return reply(200, { registered: true });
    return reply(200, { ok: true });
  };
  return { handler, created };
}

const ready = async (page) => {
  await page.waitForFunction(() => document.getElementById("orvexia-splash") === null, null, { timeout: 15_000 });
  await atRest(page);
};

async function openEnrolled({ look, width = 1280, height = 800, alerts = fixedAlerts(Date.now()), native = {}, storage = {}, createHeld }) {
  const portal = enrolledPortal({ alerts, createHeld });
  const view = await run.open({
    width,
    height,
    colorScheme: look.theme,
    storage: { orvexia_eula_accepted_v1: "1", orvexia_lang: look.lang, orvexia_theme: look.theme, activation_token: "dev-e2e", ...storage },
    native,
    portal: portal.handler,
  });
  await ready(view.page);
  await view.page.evaluate(watchViolations);
  return { ...view, portal };
}

const listRows = (page) => page.locator("[data-signal-row]").count();

test("15,000 signals stay windowed while scrolling and filtering; the create-risk link is opened", async () => {
  const view = await openEnrolled({ look: looks[1], alerts: generatedAlerts(Date.now(), 15000, 720) });
  const { page } = view;
  await showPage(page, "logs");
  await page.getByRole("button", { name: "All loaded" }).click();
  await page.waitForFunction(() => document.querySelector("[data-testid=signal-list]")?.dataset.rows === "15000");
  assert.ok((await listRows(page)) <= 60, `rows in the document: ${await listRows(page)}`);

  // Halfway down the list the rows there are shown, still a handful of them.
  await page.evaluate(() => {
    const scroller = document.querySelector("[data-testid=shell-scroll]");
    scroller.scrollTop = scroller.scrollHeight / 2;
  });
  await page.waitForFunction(() => {
    const first = document.querySelector("[data-signal-row]");
    return first && Number(first.dataset.index) > 5000;
  });
  assert.ok((await listRows(page)) <= 60);
  const visible = await page.evaluate(() => {
    const scroller = document.querySelector("[data-testid=shell-scroll]").getBoundingClientRect();
    return [...document.querySelectorAll("[data-signal-row]")].filter((r) => {
      const box = r.getBoundingClientRect();
      return box.bottom > scroller.top && box.top < scroller.bottom;
    }).length;
  });
  assert.ok(visible >= 3, `visible rows: ${visible}`);
  await view.screenshot("signals-15000-scrolled-light-en");

  await page.getByLabel("Severity (same scale as vulnerabilities)").selectOption("critical");
  await page.waitForFunction(() => Number(document.querySelector("[data-testid=signal-list]")?.dataset.rows) < 15000);
  assert.ok((await listRows(page)) <= 60);

  await page.evaluate(() => (document.querySelector("[data-testid=shell-scroll]").scrollTop = 0));
  await page.getByRole("button", { name: "Create risk in portal" }).first().click();
  await page.waitForFunction(() => window.__orvexiaFake.state.opened.length > 0);
  const [opened] = (await view.state()).opened;
  assert.match(opened, /^https:\/\/[^/]+\/dashboard\/en\/risks\/new\?alertId=gen-\d+$/);
  assert.deepEqual(refusedMessages(view.consoleMessages), []);
  await view.context.close();
});

test("the PDF report made by the real library under the policy holds the title, the digest and the truncation note", async () => {
  const target = "/home/user/Documents/signals.pdf";
  const view = await openEnrolled({ look: looks[1], alerts: generatedAlerts(Date.now(), 1500, 720), native: { state: { saveDialogAnswer: target } } });
  const { page } = view;
  await showPage(page, "logs");
  await page.getByRole("button", { name: "All loaded" }).click();
  await page.waitForFunction(() => document.querySelector("[data-testid=signal-list]")?.dataset.rows === "1500");
  const mark = run.server.served.length;
  const pdfChunks = (list) => list.filter((s) => /\/assets\/(pdfmake|vfs_fonts)-[^/]+\.js$/.test(s.path)).length;
  assert.equal(pdfChunks(run.server.served), 0, "the PDF library waits for the first report");

  await page.getByRole("button", { name: "List as PDF" }).click();
  await page.waitForFunction((p) => p in window.__orvexiaFake.state.files, target, { timeout: 60000 });
  await page.getByRole("button", { name: "List as PDF" }).waitFor();
  assert.equal(pdfChunks(run.server.served.slice(mark)), 2);

  const b64 = await page.evaluate((p) => {
    const bytes = window.__orvexiaFake.state.files[p];
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }, target);
  const bytes = Buffer.from(b64, "base64");
  assert.equal(bytes.subarray(0, 5).toString("latin1"), "%PDF-");
  const file = path.join(artifacts, "page-chromium-signals-report.pdf");
  fs.writeFileSync(file, bytes);
  console.log(`[e2e] report ${file} (${bytes.length} bytes)`);
  const text = execFileSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8" }).replace(/\s+/g, " ");
  assert.match(text, /Monitoring signals/);
  assert.match(text, /1500 signals · \d{4}-\d\d-\d\d – \d{4}-\d\d-\d\d/);
  assert.match(text, /SHA-256 of included rows \(canonical string\): [0-9a-f]{64}/);
  assert.match(text, /PDF includes the first 1200 of 1500 rows\./);
  // The first page, for a look at the layout.
  execFileSync("pdftoppm", ["-png", "-r", "60", "-f", "1", "-l", "1", file, path.join(artifacts, "page-chromium-signals-report")]);

  const dialog = (await view.calls()).find((c) => c.name === "dialog|save");
  assert.match(dialog.args.defaultPath, /^signals-\d{4}-\d\d-\d\d-\d{4}-\d\d-\d\d-all\.pdf$/);
  assert.deepEqual(await page.evaluate(`(() => { ${violationsProbe} })()`), []);
  assert.deepEqual(refusedMessages(view.consoleMessages), []);
  assert.equal(view.consoleMessages.filter((m) => m.startsWith("pageerror")).length, 0, view.consoleMessages.join("\n"));
  await view.context.close();
});

test("the Signals page in both languages and themes at 1280 and 600 px", async () => {
  for (const look of looks) {
    for (const width of [1280, 600]) {
      const view = await openEnrolled({ look, width });
      const { page } = view;
      await showPage(page, "logs");
      await page.locator("[data-signal-row]").first().waitFor();
      await ready(page);
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
      assert.equal(overflow, false);
      await view.screenshot(`signals-${width}-${look.name}`);
      assert.deepEqual(refusedMessages(view.consoleMessages), []);
      await view.context.close();
    }
  }
});

// The range panel at every width the shell takes, the sidebar compact and
// wide: each date field, select and button shows its whole text, and the
// panel keeps its height whichever range is chosen, a custom one too.
test("the signals' range panel shows every control whole and keeps its height across ranges, at the shell's widths", async () => {
  const filters = (page) => page.evaluate(`(() => { ${signalFiltersProbe} })()`);
  for (const look of looks) {
    const view = await openEnrolled({ look, storage: { "orvexia-sidebar-collapsed": "1" } });
    const { page } = view;
    await showPage(page, "logs");
    await page.locator("[data-signal-row]").first().waitFor();
    const toggle = page.locator("nav button[aria-expanded]");
    for (const width of [600, 900, 1000, 1024, 1280, 1440]) {
      await page.setViewportSize({ width, height: 800 });
      for (const expanded of width >= 1024 ? [false, true] : [false]) {
        if (width >= 1024 && (await toggle.getAttribute("aria-expanded")) !== String(expanded)) await toggle.click();
        await ready(page);
        const where = `${look.name} at ${width} px${expanded ? ", sidebar wide" : ""}`;
        const first = await filters(page);
        const heights = [];
        for (const button of await page.locator("[data-screen=logs] fieldset button").all()) {
          await button.click();
          await atRest(page);
          heights.push((await filters(page)).heights);
        }
        await page.locator("[data-screen=logs] input[type=date]").first().fill(await page.evaluate(() => {
          const to = document.querySelectorAll("[data-screen=logs] input[type=date]")[1].value;
          return new Date(Date.parse(to) - 3 * 86400000).toISOString().slice(0, 10);
        }));
        await atRest(page);
        heights.push((await filters(page)).heights);
        // Heights as panel/row, at the start and after each range.
        assert.deepEqual(
          { clipped: first.clipped, heights: [first.heights, ...heights] },
          { clipped: [], heights: [first.heights, ...heights.map(() => first.heights)] },
          where,
        );
        await page.locator("[data-screen=logs] fieldset button").last().click();
        if ((width === 1280 && look.lang === "bg") || width === 900 || (width === 1024 && expanded)) {
          await ready(page);
          await view.screenshot(`signals-filters-${width}${expanded ? "-wide" : ""}-${look.name}`);
        }
      }
    }
    await view.context.close();
  }
});

test("the Tickets page: list, a ticket with comments, and a new ticket, in both languages and themes", async () => {
  for (const look of looks) {
    const view = await openEnrolled({ look });
    const { page } = view;
    await showPage(page, "tickets");
    const items = page.locator("[data-screen=tickets] li button");
    await items.first().waitFor();
    assert.equal(await items.count(), 4);
    assert.equal(await page.locator("img[src=x]").count(), 0);
    await ready(page);
    await view.screenshot(`tickets-list-${look.name}`);

    await items.first().click();
    await page.locator("[data-screen=tickets] ol li").first().waitFor();
    await ready(page);
    await view.screenshot(`tickets-detail-${look.name}`);

    await page.getByRole("button", { name: look.lang === "en" ? "Back to list" : "Назад към списъка" }).click();
    await page.getByRole("button", { name: look.lang === "en" ? "New Ticket" : "Нова заявка" }).click();
    await page.getByLabel(look.lang === "en" ? "Subject" : "Тема").fill("Outlook asks for the password again");
    await page.getByLabel(look.lang === "en" ? "Description" : "Описание").fill("Since this morning, every ten minutes.");
    // The confirmation is up for 1,200 ms only: the page's timers are held
    // until it is shot.
    const release = await holdTimers(page);
    await page.getByRole("button", { name: look.lang === "en" ? "Submit Ticket" : "Изпрати заявка" }).click();
    await page.locator("[data-screen=tickets]").getByRole("status").waitFor();
    await view.screenshot(`tickets-new-${look.name}`);
    await release();
    // Back at the list after 1,200 ms, with the new ticket on top.
    await page.getByText("Outlook asks for the password again").waitFor();
    assert.deepEqual(view.portal.created, [
      { deviceId: "dev-e2e", title: "Outlook asks for the password again", description: "Since this morning, every ten minutes." },
    ]);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(refusedMessages(view.consoleMessages), []);
    await view.context.close();
  }
});

test("a ticket created late leaves the form opened since as the user typed it", async () => {
  for (const look of k_every_look) {
    const en = look.lang === "en";
    let answer;
    const view = await openEnrolled({ look, createHeld: new Promise((resolve) => (answer = resolve)) });
    const { page } = view;
    const subject = page.getByLabel(en ? "Subject" : "Тема");
    const description = page.getByLabel(en ? "Description" : "Описание");
    await showPage(page, "tickets");
    await page.locator("[data-screen=tickets] li button").first().waitFor();
    await page.getByRole("button", { name: en ? "New Ticket" : "Нова заявка" }).click();
    await subject.fill("Outlook asks for the password again");
    await description.fill("Since this morning, every ten minutes.");
    await page.getByRole("button", { name: en ? "Submit Ticket" : "Изпрати заявка" }).click();
    await page.getByRole("button", { name: en ? "Submitting…" : "Изпращане…" }).waitFor();
    await page.getByRole("button", { name: en ? "Back to list" : "Назад към списъка" }).click();
    await page.getByRole("button", { name: en ? "New Ticket" : "Нова заявка" }).click();
    await subject.fill("The printer on floor 2 is offline");
    await description.fill("It shows a paper jam that is not there.");
    answer();
    await page.getByRole("button", { name: en ? "Submit Ticket" : "Изпрати заявка" }).waitFor();
    assert.equal(view.portal.created.length, 1);
    // A moment for anything the answer would still do to the form.
    await page.waitForTimeout(1_500);
    assert.equal(await subject.inputValue(), "The printer on floor 2 is offline");
    assert.equal(await description.inputValue(), "It shows a paper jam that is not there.");
    assert.equal(await page.locator("[data-screen=tickets]").getByRole("status").count(), 0);
    await ready(page);
    await view.screenshot(`tickets-late-answer-${look.name}`);
    assert.deepEqual(refusedMessages(view.consoleMessages), []);
    await view.context.close();
  }
});
