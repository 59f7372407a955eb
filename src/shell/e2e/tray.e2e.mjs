// The tray icon of the real agent in an XEmbed notification area (trayer) on a
// virtual display: the late tray host and the retry, the picture and its status
// colour, the tooltip, clicks and the menu (xdotool), seen by the page through
// WebKitWebDriver.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { closeAgent, freshAgentHome, openAgent } from "./agent_home.mjs";
import { waitFor } from "./webdriver.mjs";

const agent = process.env.ORVEXIA_AGENT;
const artifacts = process.env.ORVEXIA_TEST_ARTIFACTS ?? os.tmpdir();
assert.ok(agent && fs.existsSync(agent), `agent binary not found: ${agent}`);

const { home, env } = freshAgentHome("orvexia-tray-e2e-");
const panicLog = path.join(home, "tmp", "orvexia-panic.log");
const auditLog = path.join(home, "lad", "Orvexia", "logs", "audit.log");

const AMBER = [245, 166, 35];
const RED = [237, 28, 36];
// The icon's window is named as its tooltip reads.
const TOOLTIP = {
  start: "Orvexia \u2014 Status not known yet",
  green: "Orvexia \u2014 Protected",
  yellow: "Orvexia \u2014 Needs attention",
  red: "Orvexia \u2014 At risk",
};

let driver;
let trayer;
let icon; // the icon's window on the screen: {x, y, w, h}

const x11 = (cmd, args) => execFileSync(cmd, args, { encoding: "utf8", env, maxBuffer: 64 << 20 });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const readText = (file) => (fs.existsSync(file) ? fs.readFileSync(file, "utf8") : "");

// Top-level windows and the tray icon's window, from the window tree.
function windows() {
  return x11("xwininfo", ["-root", "-tree"])
    .split("\n")
    .map((line) => {
      const m = line.match(/^\s+(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): (\(.*?\))\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)/);
      return m && { id: m[1], name: m[2] ?? "", cls: m[3], w: +m[4], h: +m[5], x: +m[6], y: +m[7], depth: line.search(/\S/) };
    })
    .filter(Boolean);
}

function trayIconWindow() {
  return windows().find((w) => w.name.startsWith("Orvexia \u2014 "));
}
const trayIconName = () => trayIconWindow()?.name;

// The screen's pixels inside `r`, as [r, g, b] rows.
function pixels(r) {
  const text = x11("import", ["-window", "root", "-crop", `${r.w}x${r.h}+${r.x}+${r.y}`, "-depth", "8", "txt:-"]);
  const out = [];
  for (const line of text.split("\n")) {
    const m = line.match(/^(\d+),(\d+): \((\d+),(\d+),(\d+)/);
    if (m) out.push([+m[3], +m[4], +m[5]]);
  }
  return out;
}

const count = (px, colour) => px.filter((p) => p[0] === colour[0] && p[1] === colour[1] && p[2] === colour[2]).length;

// Kept as a test artifact, enlarged so the pixels can be seen.
function screenshot(name, r, zoom = 8) {
  fs.mkdirSync(artifacts, { recursive: true });
  x11("import", ["-window", "root", "-crop", `${r.w}x${r.h}+${r.x}+${r.y}`, "+repage", "-filter", "point",
    "-resize", `${r.w * zoom}x${r.h * zoom}`, path.join(artifacts, name)]);
}

const centre = (r) => [Math.round(r.x + r.w / 2), Math.round(r.y + r.h / 2)];
const xdotool = (...args) => x11("xdotool", args.map(String));

async function hideWindow() {
  await driver.runAsync("const done = arguments[0]; window.__orvexia.windowControl('close').then(() => done('ok'), done);");
  await waitFor("the window to hide", () => driver.run("return document.visibilityState === 'hidden';"));
}

// Records the two events from here on (the listeners are added once).
async function listen() {
  await driver.run(`
    window.__seen = { shown: [], about: [] };
    if (!window.__listening) {
      window.__listening = true;
      window.__orvexia.listen("main-window-shown", (p) => window.__seen.shown.push(p));
      window.__orvexia.listen("tray-about", (p) => window.__seen.about.push({ keys: Object.keys(p), p }));
    }
  `);
}
const seen = () => driver.run("return window.__seen;");

const viewable = (w) => x11("xwininfo", ["-id", w.id]).includes("Map State: IsViewable");

// A shown pop-up of the agent's own (the menu, the tooltip): GTK keeps these
// windows and maps them again, so they are told apart by being viewable.
function popup(fits) {
  return windows().find((w) => w.depth <= 5 && w.cls.includes('"orvexia-agent"') && w.w < 600 && fits(w) && viewable(w));
}

// Opens the icon's menu with a right click and chooses item `index` of three.
async function chooseMenuItem(index, keep) {
  xdotool("mousemove", ...centre(icon), "click", 3);
  const menu = await waitFor("the tray menu", () => popup((w) => w.h >= 60 && w.h < 300));
  if (keep) screenshot(keep, { x: 0, y: 0, w: menu.x + menu.w, h: menu.y + menu.h }, 2);
  xdotool("mousemove", Math.round(menu.x + menu.w / 2), Math.round(menu.y + (menu.h * (index + 0.5)) / 3), "click", 1);
}

before(async () => {
  driver = await openAgent(agent, env);
});

after(async () => {
  await closeAgent(driver);
  trayer?.kill("SIGTERM");
  if (process.exitCode) {
    console.log(driver?.log);
    console.log(readText(panicLog));
  }
  fs.rmSync(home, { recursive: true, force: true });
});

test("without a notification area the tray is retried, and appears once a tray host starts", async () => {
  await waitFor("the first retry to fail", () => readText(panicLog).includes("[tray] retry attempt 1 failed: "), 20000);
  assert.equal(trayIconWindow(), undefined);
  // No icon could bring a hidden window back, so the close request leaves it shown.
  await driver.runAsync("const done = arguments[0]; window.__orvexia.windowControl('close').then(() => done('ok'), done);");
  await sleep(500);
  assert.equal(await driver.run("return document.visibilityState;"), "visible");
  trayer = spawn("trayer", ["--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "64",
    "--heighttype", "pixel", "--height", "34", "--transparent", "false", "--SetDockType", "false",
    "--SetPartialStrut", "false"], { env, stdio: "ignore" });
  const succeeded = await waitFor("the retry to succeed", () => readText(panicLog).match(/\[tray\] retry succeeded on attempt (\d)/), 30000);
  assert.ok(Number(succeeded[1]) >= 2 && Number(succeeded[1]) <= 8, succeeded[0]);
  const lines = readText(panicLog).split("\n").filter((l) => l.startsWith("[tray]"));
  const reason = "tray icon: no notification area (neither a StatusNotifier host nor an XEmbed system tray is running)";
  assert.equal(lines[0], `[tray] build failed during setup; will retry: ${reason}`);
  assert.equal(lines[1], `[tray] retry attempt 1 failed: ${reason}`);
  assert.equal(lines.at(-1), succeeded[0]);
  icon = await waitFor("the icon in the tray", () => {
    const w = trayIconWindow();
    return w && w.w > 0 && count(pixels(w), AMBER) > 0 && w;
  });
  // Built with the words of a start that knows nothing yet; the page may have
  // sent its status (amber, for a device never activated) since.
  assert.ok([TOOLTIP.start, TOOLTIP.yellow].includes(icon.name), icon.name);
});

test("the icon shows the picture with the amber dot, and its tooltip", async () => {
  assert.ok(icon, "no icon");
  const px = pixels(icon);
  // The dot (a disc of 80 pixels at 32 by 32) and the artwork's accent tile.
  assert.ok(count(px, AMBER) >= 40, `amber pixels: ${count(px, AMBER)}`);
  assert.equal(count(px, RED), 0);
  assert.ok(px.some(([r, g, b]) => r > 150 && r < 230 && g > 60 && g < 120 && b < 70), "no accent-coloured pixel");
  screenshot("tray.png", { x: 0, y: 0, w: 64, h: 34 });

  xdotool("mousemove", ...centre(icon));
  const tip = await waitFor("the tooltip", () => popup((w) => w.h > 10 && w.h < 60));
  screenshot("tray-tooltip.png", { x: 0, y: 0, w: Math.max(64, tip.x + tip.w), h: tip.y + tip.h }, 2);
  xdotool("mousemove", 800, 900);
});

test("set_app_status changes the dot and the words: red for a risk, none when secure", async () => {
  const setStatus = (status) =>
    driver.runAsync("const done = arguments[1]; window.__orvexia.invoke('set_app_status', { status: arguments[0] }).then(done, (e) => done({ e }));", status);
  assert.equal(await setStatus(" RISK "), "ok");
  await waitFor("the red dot", () => count(pixels(icon), RED) >= 40);
  assert.equal(count(pixels(icon), AMBER), 0);
  await waitFor("the words of a risk", () => trayIconName() === TOOLTIP.red);
  screenshot("tray-red.png", { x: 0, y: 0, w: 64, h: 34 });
  assert.equal(await setStatus("Secure"), "ok");
  await waitFor("no dot", () => {
    const px = pixels(icon);
    return count(px, RED) === 0 && count(px, AMBER) === 0;
  });
  await waitFor("the words of protection", () => trayIconName() === TOOLTIP.green);
  assert.equal(await setStatus("warning"), "ok");
  await waitFor("the amber dot again", () => count(pixels(icon), AMBER) >= 40);
  await waitFor("the words of attention", () => trayIconName() === TOOLTIP.yellow);
  // Each call leaves its line; the page's own calls, with its own words, may come in between.
  const logged = readText(panicLog).split("\n").filter((l) => /^\[tray\] set_app_status raw="(RISK|Secure|warning)"/.test(l));
  assert.deepEqual(logged, [
    '[tray] set_app_status raw="RISK" mapped=red',
    '[tray] set_app_status raw="Secure" mapped=green',
    '[tray] set_app_status raw="warning" mapped=yellow',
  ]);
});

test("a left click brings the hidden window back, once on press and once on release", async () => {
  await hideWindow();
  await listen();
  xdotool("mousemove", ...centre(icon), "click", 1);
  const events = await waitFor("two main-window-shown", async () => {
    const s = await seen();
    return s.shown.length >= 2 && s;
  });
  await sleep(300);
  assert.deepEqual((await seen()).shown, [null, null]);
  assert.deepEqual(events.about, []);
  await waitFor("the window to show", () => driver.run("return document.visibilityState === 'visible';"));
  xdotool("mousemove", 800, 900);
});

test("show_main_window brings the hidden window back and tells the page", async () => {
  await hideWindow();
  await listen();
  const answer = await driver.runAsync("const done = arguments[0]; window.__orvexia.invoke('show_main_window').then(done, (e) => done({ e }));");
  assert.equal(answer, "ok");
  await waitFor("the window to show", () => driver.run("return document.visibilityState === 'visible';"));
  await sleep(300);
  assert.deepEqual((await seen()).shown, [null]);
});

test("the menu's About tells the page and brings the window forward without main-window-shown", async () => {
  await hideWindow();
  await listen();
  await chooseMenuItem(1, "tray-menu.png");
  const events = await waitFor("tray-about", async () => {
    const s = await seen();
    return s.about.length > 0 && s;
  });
  assert.deepEqual(events.about, [{
    keys: ["name", "publisher", "technology", "version"],
    p: { name: "Orvexia", publisher: "Velmora Security", technology: "Technology developed by Velmora Security", version: "1.0.0" },
  }]);
  await waitFor("the window to show", () => driver.run("return document.visibilityState === 'visible';"));
  await sleep(500);
  assert.deepEqual((await seen()).shown, []);
});

test("the menu's Open Orvexia shows the window and tells the page", async () => {
  await hideWindow();
  await listen();
  await chooseMenuItem(0);
  await waitFor("main-window-shown", async () => (await seen()).shown.length === 1);
  await waitFor("the window to show", () => driver.run("return document.visibilityState === 'visible';"));
  assert.deepEqual((await seen()).about, []);
});

test("the menu's Quit Orvexia ends the agent and removes the icon", async () => {
  await chooseMenuItem(2);
  await waitFor("application_exit", () => readText(auditLog).includes("\tlifecycle\tapplication_exit"));
  await waitFor("the icon to leave the tray", () => trayIconWindow() === undefined);
});
