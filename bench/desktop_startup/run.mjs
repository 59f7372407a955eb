// Start-up benchmark of the desktop host: time from process start to the page's
// first paint on screen, and the proportional memory (PSS) of the whole process
// tree once the page is idle, for the agent and for a bare WebKitGTK window
// showing the same page with the same kind of web context, measured in
// interleaved rounds; then, in interleaved samples, the CPU time the enrolled
// agent uses at rest on the dashboard and on Signals against a bare window
// showing a static page.
//
// usage: bench/desktop_startup/run [build folder (build-release)] [rounds (7)] [idle seconds (60)] [idle samples (3)]
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import https from "node:https";
import os from "node:os";
import path from "node:path";

const build = path.resolve(process.argv[2] ?? "build-release");
const rounds = Number(process.argv[3] ?? 7);
const idleSeconds = Number(process.argv[4] ?? 60);
const idleSamples = Number(process.argv[5] ?? 3);
const here = path.dirname(new URL(import.meta.url).pathname);
const out = path.join(build, "bench");
const agent = path.join(build, "bin", "orvexia-agent");
const profileTool = path.join(build, "bin", "desktop_bench_profile");
const dist = path.join(build, "src", "config", "page-dist");
for (const needed of [agent, profileTool, dist]) if (!fs.existsSync(needed)) throw new Error(`build ${build} first (no ${needed})`);

fs.mkdirSync(out, { recursive: true });
const cflags = (pkgs) =>
  execFileSync("pkg-config", ["--cflags", "--libs", ...pkgs], { encoding: "utf8" }).trim().split(/\s+/);
const bare = path.join(out, "bare-window");
const probe = path.join(out, "paint-probe");
const seed = path.join(out, "seed-storage");
const webkit = cflags(["gtk+-3.0", "webkit2gtk-4.1"]);
execFileSync("c++", ["-std=c++20", "-O2", "-o", bare, path.join(here, "bare_window.cpp"), ...webkit]);
execFileSync("c++", ["-std=c++20", "-O2", "-o", seed, path.join(here, "seed_storage.cpp"), ...webkit]);
execFileSync("c++", ["-std=c++20", "-O2", "-o", probe, path.join(here, "paint_probe.cpp"), ...cflags(["x11"])]);

const home = fs.mkdtempSync(path.join(os.tmpdir(), "orvexia-bench-"));
const folders = (base) => {
  for (const dir of ["lad", "tmp", "run"]) fs.mkdirSync(path.join(base, dir), { recursive: true, mode: 0o700 });
  return { LOCALAPPDATA: path.join(base, "lad"), TMPDIR: path.join(base, "tmp"), XDG_RUNTIME_DIR: path.join(base, "run") };
};
const env = { ...process.env, ...folders(home), ORVEXIA_SKIP_AUTO_ELEVATE: "1", NO_AT_BRIDGE: "1" };
if (!env.DBUS_SESSION_BUS_ADDRESS) throw new Error("no session bus: start through bench/desktop_startup/run");

// ---- the enrolled profile

// The page's portal, as this build's page names it; run names that host for
// this benchmark's namespace alone and the test portal answers there.
const pageSettings = Object.fromEntries(
  fs
    .readFileSync(path.join(build, "src", "config", "page-settings.txt"), "utf8")
    .split("\n")
    .filter((l) => l.includes("="))
    .map((l) => [l.slice(0, l.indexOf("=")), l.slice(l.indexOf("=") + 1)]),
);
const enrollUrl = new URL(pageSettings.ORVEXIA_PAGE_ENROLL_URL);
if (process.env.ORVEXIA_BENCH_PORTAL_HOST !== enrollUrl.hostname) throw new Error("start through bench/desktop_startup/run");
const syncUrl = enrollUrl.href.replace(/\/agent\/enroll$/, "/agent/sync");

const portalDir = path.join(home, "portal");
const portal = spawn(
  process.execPath,
  [path.resolve(here, "../../tools/test-portal/portal.mjs"), "--dir", portalDir, "--good-port", enrollUrl.port || "443",
    "--host", enrollUrl.hostname, "--lifetime", "14400"],
  { stdio: ["ignore", "ignore", "inherit"] },
);
const portalInfo = await until("the test portal", () => {
  if (portal.exitCode !== null) throw new Error("the test portal ended");
  const file = path.join(portalDir, "ports.json");
  return fs.existsSync(file) && JSON.parse(fs.readFileSync(file, "utf8"));
}, 90_000);
const portalRequests = () =>
  fs.existsSync(portalInfo.requests)
    ? fs.readFileSync(portalInfo.requests, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l))
    : [];

// What the activation screen leaves behind: the portal's enrolment (asked at
// the page's own address, so the name, the namespace's hosts file and the
// certificate are proven at once), the secret and the mirrored id on the native
// side, and the token in the page's storage with the terms accepted.
const enrolment = await postJson(enrollUrl, { enrollment_token: portalInfo.enrollmentCode, hostname: "bench-desktop" });
const device = enrolment.token;
if (!device || !enrolment.agentSecret) throw new Error(`enrolment: ${JSON.stringify(enrolment)}`);
const enrolledBase = path.join(home, "enrolled");
const enrolledEnv = { ...env, ...folders(enrolledBase), ORVEXIA_EXTRA_TLS_ROOTS: portalInfo.ca };
const dataFolder = execFileSync(
  profileTool,
  [enrolledEnv.LOCALAPPDATA, enrolledEnv.TMPDIR, device, enrolment.agentSecret, syncUrl],
  { encoding: "utf8" },
).trim();
const stored = { orvexia_eula_accepted_v1: "1", activation_token: device, orvexia_enrolled_hostname: "bench-desktop" };
const webData = path.join(dataFolder, "webview");
execFileSync(seed, [webData, ...Object.entries(stored).map(([k, v]) => `${k}=${v}`)], { env, encoding: "utf8" });
// Read back by a second process: what the agent's web view will find.
const readBack = JSON.parse(execFileSync(seed, [webData, ...Object.keys(stored)], { env, encoding: "utf8" }));
if (JSON.stringify(readBack) !== JSON.stringify(stored)) throw new Error(`page storage: ${JSON.stringify(readBack)}`);

// The peer of the idle figures: a static page, nothing on it that moves or
// polls, in the page's own colours.
const staticPage = path.join(home, "static");
fs.mkdirSync(staticPage);
fs.writeFileSync(
  path.join(staticPage, "index.html"),
  `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Orvexia</title></head>
<body style="margin:0;background:#09090b;color:#f4f4f5;font:16px system-ui,sans-serif">
<main style="max-width:60rem;margin:4rem auto;padding:2rem;border:1px solid #27272a;border-radius:1rem">
<h1>Orvexia</h1><p>This computer is protected.</p><p>Security Core: active</p></main></body></html>`,
);
// The floor under the enrolled figures: the same static page, reading at the
// enrolled dashboard's rates (the live feed every 25 s, the stats and the
// agent's service every 30 s, the summary and NIS2 every 55 s) through a native
// handler that answers each read at once with the same JSON text; the page
// parses each answer and writes a line only when it changed. The window takes
// the agent's drawing and memory-poll settings (see bare_window.cpp). No
// portal, no signing, no framework: what a window that reads that often costs
// at least.
const polledPage = path.join(home, "polled");
fs.mkdirSync(polledPage);
fs.writeFileSync(
  path.join(polledPage, "index.html"),
  fs.readFileSync(path.join(staticPage, "index.html"), "utf8").replace(
    "</main>",
    `<p id="reads"></p></main><script>
const shown = {};
const read = async (what) => {
  const answer = JSON.parse(await webkit.messageHandlers.bare.postMessage(JSON.stringify({ command: what })));
  const text = JSON.stringify(answer);
  if (shown[what] !== text) {
    shown[what] = text;
    document.getElementById("reads").textContent = Object.keys(shown).join(" ");
  }
};
for (const [what, seconds] of [["feed", 25], ["stats", 30], ["service", 30], ["summary", 55], ["nis2", 55]]) {
  read(what);
  setInterval(() => read(what), seconds * 1000);
}
</script>`,
  ),
);
const polledAnswer = path.join(home, "polled-answer.json");
fs.writeFileSync(
  polledAnswer,
  JSON.stringify({
    success: true,
    data: Array.from({ length: 20 }, (_, i) => ({
      id: `alert-${i}`,
      timestamp: new Date(Date.UTC(2026, 0, 1, 12, i)).toISOString(),
      rule: { level: 3 + (i % 10), description: `Signal number ${i} from the bench's fixed answer` },
      agent: { name: "bench-desktop" },
    })),
  }),
);
for (const dir of ["bare-web", "bare-static-web", "bare-polled-web"]) fs.mkdirSync(path.join(home, dir));

// ---- measuring

// The splash background of the page (black below its glow), at a point inside
// either window and off its logo and text.
// The idle window opens 75 s after the start: the agent's start-up schedule
// (tray retries for 31 s, the update check at 60 s) is over by then, and what
// is left is its steady state between timers. Both sides wait the same.
const idleFromMs = 75_000;
// Signals in the navigation column, and a point of the dashboard's lit button
// there, both in the window (1280 by 800): the point's colour changes when the
// dashboard is left. The pointer then leaves the window, so that no hover stays.
const signalsButton = [36, 295];
const dashboardMark = [20, 82];
const openSignals =
  `w=$(timeout 10 xdotool search --sync --onlyvisible --pid "$ORVEXIA_PROBE_PID" | head -n 1) && [ -n "$w" ] && ` +
  `xdotool mousemove --window "$w" ${signalsButton.join(" ")} click 1 && sleep 0.5 && xdotool mousemove 0 0`;

// Each side's first paint: the splash's black, or the static page's own colour.
const sides = {
  agent: { program: agent, args: [], env, paint: "000000" },
  bare: { program: bare, args: [dist, path.join(home, "bare-web")], env, paint: "000000" },
  enrolled: {
    program: agent,
    args: [],
    env: enrolledEnv,
    paint: "000000",
    options: ["--then", openSignals, "--mark", dashboardMark.join(",")],
  },
  bareStatic: { program: bare, args: [staticPage, path.join(home, "bare-static-web")], env, paint: "09090b" },
  barePolled: {
    program: bare,
    args: [polledPage, path.join(home, "bare-polled-web"), "--answer", polledAnswer],
    env,
    paint: "09090b",
  },
};
const measure = (side, idleMs) => {
  const { program, args, env: sideEnv, paint, options = [] } = sides[side];
  const idle = idleMs > 0 ? ["--idle-ms", String(idleMs), "--idle-from-ms", String(idleFromMs), ...options] : [];
  return JSON.parse(
    execFileSync(probe, [...idle, "300", "700", paint, "--", program, ...args], { env: sideEnv, encoding: "utf8" }),
  );
};

// A start whose first paint never came, or whose step changed nothing, is
// counted and reported, not measured: one slow start on a loaded machine must
// not cost the whole run its figures.
const failures = { agent: [], bare: [], enrolled: [], bareStatic: [], barePolled: [] };
const take = (side, idleMs = 0) => {
  const r = measure(side, idleMs);
  const failure = r.firstPaintMs === null ? r.failure : r.stepFailure;
  if (failure) {
    failures[side].push(failure);
    console.error(`${side}: ${failure}`);
    return null;
  }
  return r;
};
// Tried again, up to three times.
const takeIdle = (side) => {
  for (let i = 0; i < 3; i++) {
    const r = take(side, idleSeconds * 1000);
    if (r) return r;
  }
  return null;
};

const results = { agent: [], bare: [] };
take("agent"); // warms the file cache and the web data folders, unmeasured
take("bare");
for (let i = 0; i < rounds; i++) {
  for (const side of ["agent", "bare"]) {
    const r = take(side);
    if (r) results[side].push(r);
  }
}
const idle = { dashboard: [], signals: [], bareStatic: [], barePolled: [] };
const idleByKind = { dashboard: [], signals: [], bareStatic: [], barePolled: [] };
let enrolledReads = true;
if (idleSeconds > 0) {
  for (let i = 0; i < idleSamples; i++) {
    const since = portalRequests().length;
    const r = takeIdle("enrolled");
    if (r) {
      idle.dashboard.push(r.idleCpuMs[0]);
      idle.signals.push(r.idleCpuMs[1]);
      idleByKind.dashboard.push(r.idleCpuByKindMs[0]);
      idleByKind.signals.push(r.idleCpuByKindMs[1]);
      // The enrolled page at work: its syncs and its feed reached the portal, signed.
      const seen = portalRequests().slice(since).filter((q) => q.signature === "valid");
      if (!["sync", "logs"].every((route) => seen.some((q) => q.route === route))) enrolledReads = false;
    }
    for (const side of ["bareStatic", "barePolled"]) {
      const b = takeIdle(side);
      if (b) {
        idle[side].push(b.idleCpuMs[0]);
        idleByKind[side].push(b.idleCpuByKindMs[0]);
      }
    }
  }
}
portal.kill("SIGTERM");
fs.rmSync(home, { recursive: true, force: true });

// ---- the figures

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => (xs.length ? sorted(xs)[Math.floor(xs.length / 2)] : NaN);
const spread = (xs, unit) =>
  `${median(xs).toFixed(1).padStart(8)} (${(xs.length ? Math.min(...xs) : NaN).toFixed(1)}-${(xs.length ? Math.max(...xs) : NaN).toFixed(1)}) ${unit}`;
const ratioText = (a, b, goal) => {
  if (median(b) === 0) return "-";
  const ratio = median(a) / median(b);
  return `${ratio.toFixed(2)}x` + (goal ? ` (goal <= ${goal.toFixed(2)}x) ${ratio <= goal ? "ok" : "MISSED"}` : "");
};
const row = (name, a, b, unit, goal, floor = 0) =>
  console.log(`${name.padEnd(40)} ${spread(a, unit).padEnd(30)} ${spread(b, unit).padEnd(30)} ${ratioText(a, b.map((x) => Math.max(x, floor)), goal)}`);

console.log(`median (min-max) of ${results.agent.length} agent and ${results.bare.length} bare-window starts, interleaved`);
console.log("".padEnd(41) + "agent".padEnd(31) + "bare window (same page)".padEnd(31) + "ratio of medians");
for (const [name, key, unit, goal] of [
  ["process start -> first paint", "firstPaintMs", "ms", 1.1],
  ["process tree PSS, page idle", "treePssMb", "MB", 1.1],
  ["  UI process PSS", "uiPssMb", "MB"],
  ["  web process PSS", "webPssMb", "MB"],
  ["  network process PSS", "networkPssMb", "MB"],
  ["  other processes PSS", "otherPssMb", "MB"],
]) {
  row(name, results.agent.map((r) => r[key]), results.bare.map((r) => r[key]), unit, goal);
}
console.log(
  `processes in the tree: agent ${median(results.agent.map((r) => r.processes))}, bare window ${median(results.bare.map((r) => r.processes))}`,
);
if (idleSeconds > 0) {
  console.log(
    `\nidle CPU of the whole tree over ${idleSeconds} s, from ${idleFromMs / 1000} s after the start, ` +
      `median (min-max) of ${idle.dashboard.length} enrolled and ${idle.bareStatic.length} bare starts, interleaved`,
  );
  console.log("".padEnd(41) + "enrolled agent".padEnd(31) + "bare window (static page)".padEnd(31) + "ratio of medians");
  // CPU ticks are 10 ms; a floor of one tick keeps an all-idle peer from dividing by zero.
  row("  dashboard", idle.dashboard, idle.bareStatic, "ms", 1.2, 10);
  row("  Signals", idle.signals, idle.bareStatic, "ms", 1.2, 10);
  // Where it goes: the same medians by kind of process (the program itself is
  // the UI process; a child that ends counts in the kind of the one that reaped it).
  for (const kind of ["ui", "web", "network", "other"]) {
    for (const [name, side] of [["dashboard", "dashboard"], ["Signals", "signals"]]) {
      row(`    ${kind} processes, ${name}`, idleByKind[side].map((k) => k[kind]), idleByKind.bareStatic.map((k) => k[kind]), "ms", 0, 10);
    }
  }
  console.log(
    `\nthe floor: the static page reading at the dashboard's rates from a native handler's fixed answer, ` +
      `median (min-max) of ${idle.barePolled.length} starts`,
  );
  console.log("".padEnd(41) + "bare window, reading".padEnd(31) + "bare window (static page)".padEnd(31) + "ratio of medians");
  row("  whole tree", idle.barePolled, idle.bareStatic, "ms", 0, 10);
  for (const kind of ["ui", "web"]) {
    row(`    ${kind} processes`, idleByKind.barePolled.map((k) => k[kind]), idleByKind.bareStatic.map((k) => k[kind]), "ms", 0, 10);
  }
  console.log("".padEnd(41) + "enrolled agent".padEnd(31) + "bare window, reading".padEnd(31) + "ratio of medians");
  row("  dashboard", idle.dashboard, idle.barePolled, "ms", 0, 10);
  row("  Signals", idle.signals, idle.barePolled, "ms", 0, 10);
  for (const kind of ["ui", "web"]) {
    row(`    ${kind} processes, dashboard`, idleByKind.dashboard.map((k) => k[kind]), idleByKind.barePolled.map((k) => k[kind]), "ms", 0, 10);
  }
  if (!enrolledReads) console.log("the enrolled page did not sync or read its feed in every sample: its figures are not the enrolled window's");
}
for (const side of Object.keys(failures)) {
  if (failures[side].length) console.log(`${side}: ${failures[side].length} start(s) left out: ${failures[side][0]}`);
}

// ---- helpers

async function until(what, probe, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

function postJson(url, body) {
  const payload = JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const req = https.request(
      url,
      { method: "POST", ca: fs.readFileSync(portalInfo.ca), headers: { "Content-Type": "application/json" } },
      (res) => {
        let text = "";
        res.on("data", (d) => (text += d));
        res.on("end", () => (res.statusCode === 200 ? resolve(JSON.parse(text)) : reject(new Error(`${url}: ${res.statusCode} ${text}`))));
      },
    );
    req.on("error", reject);
    req.end(payload);
  });
}
