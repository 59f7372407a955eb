// The real agent's teardowns, in the sanitizer build as in the others: the web
// engine releasing the page's script context once the page has gone quiet, and
// quitting while work is still in flight (a sync waiting for the portal, a tool
// still running for a posture snapshot, the USB monitor switched on). Nothing
// is joined at exit, so the process must end without tearing anything down
// under them. Any sanitizer report (a use after destruction, a crash in an
// exit-time check, a false alarm in code the web engine shares) lands in the
// log folder given to the sanitizers, and fails the test.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { closeAgent, freshAgentHome, openAgent } from "./agent_home.mjs";
import { waitFor } from "./webdriver.mjs";

const agent = process.env.ORVEXIA_AGENT;
assert.ok(agent && fs.existsSync(agent), `agent binary not found: ${agent}`);

const { home, env } = freshAgentHome("orvexia-exit-e2e-");
const tools = path.join(home, "tools");
const sanitizerLogs = path.join(home, "sanitizer");
fs.mkdirSync(sanitizerLogs);
const withLogPath = (options, file) => `${options ? `${options}:` : ""}log_path=${file}`;
Object.assign(env, {
  ORVEXIA_STANDIN_TOOLS_DIR: tools,
  ASAN_OPTIONS: withLogPath(env.ASAN_OPTIONS, path.join(sanitizerLogs, "asan")),
  UBSAN_OPTIONS: withLogPath(env.UBSAN_OPTIONS, path.join(sanitizerLogs, "ubsan")),
});
const auditLog = path.join(home, "lad", "Orvexia", "logs", "audit.log");
const panicLog = path.join(home, "tmp", "orvexia-panic.log");
const readText = (file) => (fs.existsSync(file) ? fs.readFileSync(file, "utf8") : "");

// The firewall probe answers the sync's posture collection at once (with
// nothing it recognises); the snapshot's, which comes second, takes its time
// (until released).
fs.mkdirSync(tools);
fs.writeFileSync(
  path.join(tools, "netsh.exe"),
  `#!/bin/sh
mkdir "${tools}/first-call" 2>/dev/null && exit 1
: > "${tools}/netsh-started"
i=0
while [ ! -e "${tools}/release" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
exit 1
`,
  { mode: 0o755 },
);

// A portal that takes the connection and never answers.
const held = [];
const portal = net.createServer((socket) => held.push(socket));

let driver;

before(async () => {
  await new Promise((resolve) => portal.listen(0, "127.0.0.1", resolve));
  driver = await openAgent(agent, env);
});

after(async () => {
  fs.writeFileSync(path.join(tools, "release"), "");
  for (const socket of held) socket.destroy();
  portal.close();
  await closeAgent(driver);
  if (process.exitCode) console.log(driver?.log);
  fs.rmSync(home, { recursive: true, force: true });
});

// What the sanitizers reported, in their log files or on the agent's standard
// error (which WebKitWebDriver passes on).
const reports = () => [
  ...fs.readdirSync(sanitizerLogs).map((f) => `${f}:\n${readText(path.join(sanitizerLogs, f))}`),
  ...driver.log.split("\n").filter((line) => /runtime error:|Sanitizer/.test(line)),
];

function agentPid() {
  const pid = Number(readText(panicLog).match(/^\[boot\] unix_s=\d+ pid=(\d+) /m)?.[1]);
  assert.ok(pid > 0, readText(panicLog));
  return pid;
}

function ended(pid) {
  try {
    // A process that has ended but is not reaped yet counts as ended.
    return fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].startsWith("Z");
  } catch {
    return true;
  }
}

test("the web engine releasing the page's script context after a quiet spell leaves the agent running", async () => {
  const answer = await driver.runAsync(
    "const done = arguments[0]; window.__orvexia.invoke('get_boot_safe_mode').then((v) => done(v), (e) => done(String(e)));",
  );
  assert.equal(answer, false);
  // The engine keeps the script context of the page's messages for 10 s after
  // the last one and then releases it; its own timer, so this waits for real.
  await new Promise((resolve) => setTimeout(resolve, 12000));
  assert.ok(!ended(agentPid()), `the agent ended:\n${reports().join("\n")}`);
  assert.deepEqual(reports(), []);
});

const start = (command, args) =>
  driver.run(`window.__inFlight = window.__inFlight || []; window.__inFlight.push(window.__orvexia.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}).catch(() => {}));`);

test("quitting while a sync, a tool run and the USB monitor are in flight ends the process cleanly", async () => {
  await start("sync_agent", { url: `https://127.0.0.1:${portal.address().port}`, deviceId: "dev-1" });
  await waitFor("the sync's request to reach the portal", () => held.length > 0, 30000);
  await start("get_security_posture_snapshot", {});
  await waitFor("the snapshot's firewall probe to run", () => fs.existsSync(path.join(tools, "netsh-started")));
  const enabled = await driver.runAsync(
    "const done = arguments[0]; window.__orvexia.invoke('set_usb_monitor_enabled', { enabled: true }).then(() => done('on'), (e) => done(String(e)));",
  );
  assert.equal(enabled, "on");
  const pid = agentPid();

  await driver.endSession();
  await waitFor("the agent to end", () => ended(pid), 60000);

  assert.equal(readText(auditLog).split("\n").filter((l) => l.endsWith("\tlifecycle\tapplication_exit")).length, 1);
  assert.deepEqual(reports(), []);
});
