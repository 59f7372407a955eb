#!/usr/bin/env node
// The Signals list benchmark: builds the bench page (the real Signals page
// over the fake native door), serves it on loopback and runs it in Debian's
// Chromium through playwright-core. Prints, for 15,000 alerts, the time from
// the feed's delivery to the painted list and from a severity change to the
// painted list, windowed and in full, their ratios, and the row elements left
// in the document.
// usage: node web/bench/signals-list/run.mjs [rounds]
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const webDir = path.resolve(here, "../..");
const rounds = Number(process.argv[2] ?? 3);
const outDir = fs.mkdtempSync(path.join(os.tmpdir(), "orvexia-signals-bench-"));

try {
  await build({
    configFile: false,
    root: webDir,
    logLevel: "warn",
    plugins: [react(), tailwindcss()],
    define: { __ORVEXIA_ENROLL_URL__: JSON.stringify("https://127.0.0.1:1/api/agent/enroll"), __ORVEXIA_PORTAL_BARE_HOST__: '""' },
    build: { outDir, emptyOutDir: true, target: "es2022", chunkSizeWarningLimit: 4096, rollupOptions: { input: path.join(here, "index.html") } },
  });

  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
  const server = http.createServer((req, res) => {
    const file = path.join(outDir, decodeURIComponent(new URL(req.url, "http://x").pathname));
    if (!file.startsWith(outDir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": types[path.extname(file)] ?? "application/octet-stream" });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = `http://127.0.0.1:${server.address().port}/bench/signals-list/index.html?rounds=${rounds}`;

  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update"],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(url);
    await page.waitForFunction(() => window.__benchResult || window.__benchError, null, { timeout: 600_000, polling: 500 });
    const error = await page.evaluate(() => window.__benchError);
    if (error) throw new Error(error);
    const r = await page.evaluate(() => window.__benchResult);
    const ms = (v) => `${v.toFixed(1)} ms`;
    const ratio = (full, windowed) => `${(full / windowed).toFixed(1)}x`;
    console.log(`[bench] signals list, ${r.alerts} alerts from the fake native door, Chromium, median of ${r.rounds} rounds`);
    console.log(`  delivery → painted list   windowed ${ms(r.windowed.renderMs)}   full ${ms(r.full.renderMs)}   ratio ${ratio(r.full.renderMs, r.windowed.renderMs)}`);
    console.log(`  severity change → painted windowed ${ms(r.windowed.filterMs)}   full ${ms(r.full.filterMs)}   ratio ${ratio(r.full.filterMs, r.windowed.filterMs)}`);
    console.log(`  row elements in the document for ${r.windowed.listed} listed signals, after delivery / after the filter: windowed ${r.windowed.rowsAfterArrival} / ${r.windowed.rowsAfterFilter}, full ${r.full.rowsAfterArrival} / ${r.full.rowsAfterFilter}`);
  } finally {
    await browser.close();
    server.close();
  }
} finally {
  fs.rmSync(outDir, { recursive: true, force: true });
}
