// The real agent, its window and page, driven through WebKitWebDriver.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { captureWindow } from "./screen.mjs";
import { closeAgent, freshAgentHome, openAgent } from "./agent_home.mjs";
import { waitFor } from "./webdriver.mjs";

const agent = process.env.ORVEXIA_AGENT;
const artifacts = process.env.ORVEXIA_TEST_ARTIFACTS ?? os.tmpdir();
assert.ok(agent && fs.existsSync(agent), `agent binary not found: ${agent}`);

const { home, env } = freshAgentHome("orvexia-e2e-");
const auditLog = path.join(home, "lad", "Orvexia", "logs", "audit.log");

let driver;

before(async () => {
  driver = await openAgent(agent, env);
});

after(async () => {
  await closeAgent(driver);
  if (process.exitCode) console.log(driver?.log);
  fs.rmSync(home, { recursive: true, force: true });
});

function secondLaunch(args = []) {
  return new Promise((resolve, reject) => {
    const child = spawn(agent, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    child.stdout.on("data", (d) => (output += d));
    child.stderr.on("data", (d) => (output += d));
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`second launch did not end: ${output}`));
    }, 15000);
    child.on("exit", (code) => {
      clearTimeout(timer);
      resolve({ code, output });
    });
  });
}

test("the window shows the embedded page centred at its configured size", async () => {
  assert.equal(await driver.get("/url"), "orvexia://localhost/");
  assert.equal(await driver.get("/title"), "Orvexia");
  const rect = await driver.get("/window/rect");
  const [screenWidth, screenHeight] = await driver.run("return [screen.width, screen.height];");
  assert.deepEqual(rect, { x: (screenWidth - 1280) / 2, y: (screenHeight - 800) / 2, width: 1280, height: 800 });

  // The kept artifact shows the window as a user sees it: the page, not a blank view.
  const shot = path.join(artifacts, "desktop-window.png");
  const colours = await captureWindow(driver, shot);
  assert.equal(fs.readFileSync(shot).subarray(1, 4).toString(), "PNG");
  assert.ok(colours > 16, `the capture shows ${colours} colour(s)`);

  // The user cannot make it smaller than the minimum size.
  const small = await driver.post("/window/rect", { width: 600, height: 300 });
  assert.deepEqual([small.width, small.height], [900, 520]);
  await driver.post("/window/rect", { width: 1280, height: 800 });
});

test("commands of each route resolve, errors reject with their text, ungranted framework functions are refused", async () => {
  const [inline, sync, task, unknown, badArgs, acl, control] = await driver.runAsync(`
    const done = arguments[arguments.length - 1];
    const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: e }));
    Promise.all([
      settle(window.__orvexia.invoke("get_boot_safe_mode")),
      settle(window.__orvexia.invoke("get_usb_status")),
      // Key order is read in the page: WebDriver's own serialisation does not keep it.
      settle(window.__orvexia.invoke("get_security_posture_snapshot").then((v) => ({ keys: Object.keys(v), v }))),
      settle(window.__orvexia.invoke("no_such_command", { a: 1 })),
      settle(window.__orvexia.invoke("set_usb_monitor_enabled", { enabled: "yes" })),
      settle(window.__orvexia.invoke("os|hostname")),
      settle(window.__orvexia.windowControl("self-destruct")),
    ]).then(done);
  `);
  assert.deepEqual(inline, { ok: false });
  // The page switched USB monitoring on at start (its stored default).
  assert.equal(sync.ok.policy_active, true);
  assert.deepEqual(sync.ok.connected_storage_devices, []);
  assert.deepEqual(task.ok.keys, [
    "firewall_ok", "antivirus_active", "updates_ok", "disk_encrypted", "uac_enabled",
    "integrity_ok", "integrity_dev_mode", "integrity_status_code",
  ]);
  assert.equal(task.ok.v.firewall_ok, false);
  assert.deepEqual(unknown, { err: "Command no_such_command not found" });
  assert.match(badArgs.err, /^invalid args `enabled` for command `set_usb_monitor_enabled`: /);
  assert.deepEqual(acl, { err: "Command os|hostname not allowed by ACL" });
  assert.deepEqual(control, { err: "unknown window operation: self-destruct" });
});

test("the title bar's window functions answer through the bridge", async () => {
  const answers = await driver.runAsync(`
    const done = arguments[arguments.length - 1];
    const w = window.__orvexia;
    (async () => {
      const before = await w.windowControl("is-maximized");
      // A double-click on the drag area, twice: back where it started.
      const first = await w.windowControl("internal-toggle-maximize");
      await w.windowControl("internal-toggle-maximize");
      await new Promise((r) => requestAnimationFrame(r));
      return { before, first: first === undefined, after: await w.windowControl("is-maximized") };
    })().then(done, (e) => done({ error: String(e) }));
  `);
  assert.deepEqual(answers, { before: false, first: true, after: false });
});

test("show_main_window brings the window to the front and tells the page", async () => {
  const shown = await driver.runAsync(`
    const done = arguments[arguments.length - 1];
    const seen = [];
    window.__orvexia.listen("main-window-shown", (p) => seen.push(p));
    window.__orvexia.invoke("show_main_window").then((v) => setTimeout(() => done({ v, seen }), 300), (e) => done({ e }));
  `);
  assert.deepEqual(shown, { v: "ok", seen: [null] });
  assert.equal(await driver.run("return document.visibilityState;"), "visible");
});

test("the policy lists the hash of every script served and blocks inline script", async () => {
  const result = await driver.runAsync(`
    const done = arguments[arguments.length - 1];
    (async () => {
      const b64 = (buf) => btoa(String.fromCharCode(...new Uint8Array(buf)));
      const first = await fetch("/");
      const second = await fetch("/settings");
      const policy = first.headers.get("content-security-policy");
      const scripts = [...document.querySelectorAll("script[src]")].map((s) => s.getAttribute("src"));
      const missing = [];
      for (const src of scripts) {
        const bytes = await (await fetch(src)).arrayBuffer();
        const hash = "'sha256-" + b64(await crypto.subtle.digest("SHA-256", bytes)) + "'";
        if (!policy.includes(hash)) missing.push(src);
      }
      const nonce = (p) => (p.match(/'nonce-([0-9]+)'/) || [])[1];
      let violations = 0;
      document.addEventListener("securitypolicyviolation", () => violations++);
      const inline = document.createElement("script");
      inline.textContent = "window.__inlineRan = true;";
      document.head.appendChild(inline);
      await new Promise((r) => setTimeout(r, 200));
      return {
        policy,
        scripts,
        missing,
        type: first.headers.get("content-type"),
        fallbackType: second.headers.get("content-type"),
        nonces: [nonce(policy), nonce(second.headers.get("content-security-policy") || "")],
        inlineRan: window.__inlineRan === true,
        violations,
      };
    })().then(done, (e) => done({ error: String(e) }));
  `);
  assert.equal(result.error, undefined, result.error);
  assert.ok(result.scripts.length > 0);
  assert.deepEqual(result.missing, []);
  assert.match(result.policy, /frame-src 'none'/);
  assert.match(result.type, /^text\/html/);
  assert.match(result.fallbackType, /^text\/html/);
  assert.ok(result.nonces[0] && result.nonces[1] && result.nonces[0] !== result.nonces[1]);
  assert.equal(result.inlineRan, false);
  assert.ok(result.violations > 0);
});

test("only the main frame reaches the bridge: frames inside the page cannot call", async () => {
  await driver.run(`
    for (const sandbox of [false, true]) {
      const frame = document.createElement("iframe");
      if (sandbox) frame.setAttribute("sandbox", "allow-scripts");
      frame.dataset.bridgeProbe = "1";
      document.body.appendChild(frame);
    }
  `);
  const tryToCall = `
    const done = arguments[arguments.length - 1];
    const reach = [
      () => window.webkit.messageHandlers.orvexia,
      () => window.parent.webkit.messageHandlers.orvexia,
      () => window.parent.__orvexia && { postMessage: (m) => window.parent.__orvexia.invoke(m.command) },
    ];
    const results = [];
    (async () => {
      for (const get of reach) {
        let handler;
        try { handler = get(); } catch (e) { results.push("unreachable"); continue; }
        if (!handler) { results.push("unreachable"); continue; }
        try {
          results.push("answered " + (await handler.postMessage({ kind: "invoke", command: "get_boot_safe_mode", args: {} })));
        } catch (e) {
          results.push("refused " + String(e && e.message || e));
        }
      }
      return results;
    })().then(done);
  `;
  const seen = [];
  for (const index of [0, 1]) {
    await driver.post("/frame", { id: index });
    seen.push(await driver.runAsync(tryToCall));
    await driver.post("/frame/parent", {});
  }
  // The same-origin frame may use its parent's own door, as the page could;
  // the sandboxed frame has an origin of its own and reaches nothing.
  assert.deepEqual(seen, [
    ["unreachable", "unreachable", "answered false"],
    ["unreachable", "unreachable", "unreachable"],
  ]);

  // The main frame's page world has no raw handler either, only its own door; a
  // message handed through it as raw text is read with the same bound as any.
  const main = await driver.runAsync(`
    const done = arguments[arguments.length - 1];
    document.querySelectorAll("iframe[data-bridge-probe]").forEach((f) => f.remove());
    const raw = !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvexia);
    const deep = '{"kind":"invoke","command":"get_usb_status","args":{"x":' +
      "[".repeat(100000) + "]".repeat(100000) + "}}";
    document.addEventListener("orvexia:bridge-answer", (e) => {
      if (e.detail.startsWith("-1\\n")) {
        window.__orvexia.invoke("get_boot_safe_mode").then((after) => done({ raw, deep: e.detail, after }));
      }
    });
    document.dispatchEvent(new CustomEvent("orvexia:bridge-call", { detail: "-1\\n" + deep }));
  `);
  assert.deepEqual(main, {
    raw: false,
    deep: "-1\n0\ninvalid bridge message: nested too deeply",
    after: false,
  });
});

test("navigation away from the application's origin is refused", async () => {
  const opened = await driver.run(`
    const w = window.open("https://example.org/");
    location.href = "https://example.org/";
    return w === null;
  `);
  assert.equal(opened, true);
  await new Promise((r) => setTimeout(r, 1000));
  assert.equal(await driver.get("/url"), "orvexia://localhost/");
  assert.equal(await driver.run("return typeof window.__orvexia;"), "object");
});

test("a second launch hands over and ends with 0 while the first keeps running", async () => {
  await driver.run(`
    window.__shown = [];
    window.__orvexia.listen("main-window-shown", (payload) => window.__shown.push(payload));
  `);
  const second = await secondLaunch(["--from-second"]);
  assert.equal(second.code, 0, second.output);
  assert.deepEqual(await waitFor("main-window-shown", () => driver.run("return window.__shown.length && window.__shown;")), [null]);
  assert.equal(await driver.get("/url"), "orvexia://localhost/");
});

// This session has no notification area, so no tray icon could bring a hidden
// window back: the close request minimises it (a no-op without a window
// manager) and never hides it.
test("without a tray icon the close request keeps the window while minimize-to-tray is on", async () => {
  await driver.runAsync("const done = arguments[0]; window.__orvexia.windowControl('close').then(() => done('ok'), done);");
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await driver.run("return document.visibilityState;"), "visible");
  // Still running: the page answers, and a second launch reaches it.
  assert.equal(await driver.run("return document.title;"), "Orvexia");
  const second = await secondLaunch();
  assert.equal(second.code, 0, second.output);
  assert.equal(await driver.run("return document.visibilityState;"), "visible");
});

test("the executable leaves GTK and WebKit to the host module beside it", () => {
  const needed = execFileSync("readelf", ["-d", agent], { encoding: "utf8" })
    .split("\n")
    .filter((l) => l.includes("(NEEDED)"));
  assert.ok(needed.length > 0);
  assert.deepEqual(needed.filter((l) => /gtk|gdk|webkit|javascriptcore|appindicator|notify/i.test(l)), []);
  assert.ok(fs.existsSync(path.join(path.dirname(agent), "orvexia-desktop-host.so")));
});

test("quitting writes application_start (run) and application_exit to the audit log", async () => {
  await driver.endSession();
  const log = await waitFor("application_exit", () => {
    const text = fs.existsSync(auditLog) ? fs.readFileSync(auditLog, "utf8") : "";
    return text.includes("\tlifecycle\tapplication_exit") && text;
  });
  const starts = log.split("\n").filter((l) => l.endsWith("\tlifecycle\tapplication_start (run)"));
  const exits = log.split("\n").filter((l) => l.endsWith("\tlifecycle\tapplication_exit"));
  // Two second launches wrote their start too; only the running instance exits.
  assert.equal(starts.length, 3);
  assert.equal(exits.length, 1);
});
