// The signals report saved in the real agent: the Signals page shows the test
// portal's alerts, its export goes through the agent's save dialog (answered by
// the test build's --automation-save-path) and the framework's file write, and
// the file on disk is the report. A cancelled dialog writes nothing.
import { execFileSync } from "node:child_process";
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { artifacts, startAgent, waitFor } from "./harness.mjs";

const exportButton = `[...document.querySelectorAll("[data-screen=logs] button")].find((b) => /PDF|Exporting|Експорт/.test(b.textContent))`;

// Opens Signals on the portal's feed, presses the export button once it can be
// pressed, and waits for the export to end (the button idle again).
async function exportReport(app) {
  await app.goTo("logs");
  await waitFor("the portal's signals", () => app.run(`return Number(document.querySelector("[data-testid=signal-list]")?.dataset.rows ?? 0) > 0;`), 40000);
  // The page's console lines of the report (the web view's console stays in the page).
  await app.run(
    `window.__reportConsole = [];
     if (!window.__reportConsoleKept) {
       window.__reportConsoleKept = true;
       for (const level of ["warn", "error"]) {
         const original = console[level].bind(console);
         console[level] = (...a) => { if (String(a[0]).startsWith("[logs-pdf]")) window.__reportConsole.push(a.map(String).join(" ")); original(...a); };
       }
     }`,
  );
  await waitFor("the export button", () => app.run(`const b = ${exportButton}; if (!b || b.disabled) return false; b.click(); return true;`), 10000);
  await waitFor("the export's end", () => app.run(`const b = ${exportButton}; return !!b && !b.disabled;`), 60000, 250);
}

const reportConsole = (app) => app.run(`return window.__reportConsole;`);

describe("the signals report through the agent's save dialog", () => {
  let app;
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "orvexia-signals-pdf-"));
  // In a folder that does not exist yet: the first export cannot be written.
  const target = path.join(folder, "reports", "signals.pdf");
  after(async () => {
    await app?.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  test("a path that cannot be written: the native save is tried too, then the page says so; once it can, the report lands there", async () => {
    app = await startAgent({ args: ["--automation-save-path", target] });
    await app.run(`localStorage.setItem("orvexia_theme", "light");`);
    await app.enrol("e2e-signals", { lang: "en" });

    await exportReport(app);
    const failed = await reportConsole(app);
    const starts = ["[logs-pdf] plugin-fs writeFile failed", "[logs-pdf] attempting IPC base64 fallback", "[logs-pdf] export failed"];
    assert.equal(failed.length, starts.length, failed.join("\n"));
    starts.forEach((start, i) => assert.ok(failed[i].startsWith(start), failed.join("\n")));
    // The native save's own refusal: the missing folder, which it does not create.
    assert.match(failed[2], /No such file or directory/);
    assert.equal(
      await app.run(`return document.querySelector("[data-screen=logs] [role=alert]")?.textContent ?? null;`),
      "The PDF could not be saved. Check the destination and permissions, then try again.",
    );
    assert.equal(fs.existsSync(path.dirname(target)), false);
    await app.screenshot("signals-save-failed");

    fs.mkdirSync(path.dirname(target));
    await exportReport(app);
    // The framework's write succeeded: no fallback to the native save, and the error is gone.
    assert.deepEqual(await reportConsole(app), []);
    assert.equal(await app.run(`return document.querySelector("[data-screen=logs] [role=alert]")?.textContent ?? null;`), null);
    assert.equal(fs.readFileSync(target).subarray(0, 5).toString("latin1"), "%PDF-");
    const text = execFileSync("pdftotext", ["-layout", target, "-"], { encoding: "utf8" });
    assert.match(text, /Monitoring signals/);
    assert.match(text, /SHA-256 of included rows \(canonical string\): [0-9a-f]{64}/);
    assert.match(text, /hardwareId: \S+/);
    fs.copyFileSync(target, path.join(artifacts, "page-agent-signals-report.pdf"));
    await app.screenshot("signals-light-en");
  });
});

describe("a cancelled save dialog", () => {
  let app;
  after(async () => {
    await app?.stop();
  });

  test("writes nothing and shows no message", async () => {
    app = await startAgent({ args: ["--automation-save-path", ""] });
    await app.enrol("e2e-signals-cancel", { lang: "bg" });
    const before = new Set(listPdfs(app.home));
    await exportReport(app);
    assert.deepEqual(listPdfs(app.home).filter((f) => !before.has(f)), []);
    assert.deepEqual(await reportConsole(app), []);
    assert.equal(await app.run(`return document.querySelector("[data-screen=logs] [role=alert]")?.textContent ?? null;`), null);
    await app.screenshot("signals-dark-bg");
  });
});

// Every PDF under the agent's fresh home (its data, temporary and runtime folders).
function listPdfs(dir) {
  return fs.readdirSync(dir, { recursive: true }).filter((f) => String(f).endsWith(".pdf")).map(String);
}
