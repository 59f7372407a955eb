// Start-up benchmark of the desktop host: time from process start to the page's
// first paint on screen, and the proportional memory (PSS) of the whole process
// tree once the page is idle, for the agent and for a bare WebKitGTK window
// showing the same page with the same kind of web context, measured in
// interleaved rounds; then the CPU time each uses while idle.
//
// usage: bench/desktop_startup/run [build folder (build-release)] [rounds (7)] [idle seconds (60)]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const build = path.resolve(process.argv[2] ?? "build-release");
const rounds = Number(process.argv[3] ?? 7);
const idleSeconds = Number(process.argv[4] ?? 60);
const here = path.dirname(new URL(import.meta.url).pathname);
const out = path.join(build, "bench");
const agent = path.join(build, "bin", "orvexia-agent");
const dist = path.join(build, "src", "config", "page-dist");
if (!fs.existsSync(agent) || !fs.existsSync(dist)) throw new Error(`build ${build} first`);

fs.mkdirSync(out, { recursive: true });
const cflags = (pkgs) =>
  execFileSync("pkg-config", ["--cflags", "--libs", ...pkgs], { encoding: "utf8" }).trim().split(/\s+/);
const bare = path.join(out, "bare-window");
const probe = path.join(out, "paint-probe");
execFileSync("c++", ["-std=c++20", "-O2", "-o", bare, path.join(here, "bare_window.cpp"), ...cflags(["gtk+-3.0", "webkit2gtk-4.1"])]);
execFileSync("c++", ["-std=c++20", "-O2", "-o", probe, path.join(here, "paint_probe.cpp"), ...cflags(["x11"])]);

const home = fs.mkdtempSync(path.join(os.tmpdir(), "orvexia-bench-"));
for (const dir of ["lad", "tmp", "run", "bare-web"]) fs.mkdirSync(path.join(home, dir), { mode: 0o700 });
const env = {
  ...process.env,
  LOCALAPPDATA: path.join(home, "lad"),
  TMPDIR: path.join(home, "tmp"),
  XDG_RUNTIME_DIR: path.join(home, "run"),
  ORVEXIA_SKIP_AUTO_ELEVATE: "1",
  NO_AT_BRIDGE: "1",
};
if (!env.DBUS_SESSION_BUS_ADDRESS) throw new Error("no session bus: start through bench/desktop_startup/run");

// The splash background of the page (black below its glow), at a point inside
// either window and off its logo and text.
// The idle window opens 75 s after the start: the agent's start-up schedule
// (tray retries for 31 s, the update check at 60 s) is over by then, and what
// is left is its steady state between timers. Both sides wait the same.
const idleFromMs = 75_000;
const measure = (program, args, idleMs = 0) =>
  JSON.parse(
    execFileSync(probe, ["--idle-ms", String(idleMs), "--idle-from-ms", String(idleFromMs), "300", "700", "000000", "--", program, ...args], {
      env,
      encoding: "utf8",
    }),
  );
const sides = { agent: [agent, []], bare: [bare, [dist, path.join(home, "bare-web")]] };

// A start whose first paint never came is counted and reported, not measured:
// one slow start on a loaded machine must not cost the whole run its figures.
const results = { agent: [], bare: [] };
const failures = { agent: [], bare: [] };
const take = (side, idleMs = 0) => {
  const r = measure(...sides[side], idleMs);
  if (r.firstPaintMs === null) {
    failures[side].push(r.failure);
    console.error(`${side}: ${r.failure}`);
    return null;
  }
  return r;
};
take("agent"); // warms the file cache and the web data folders, unmeasured
take("bare");
for (let i = 0; i < rounds; i++) {
  for (const side of ["agent", "bare"]) {
    const r = take(side);
    if (r) results[side].push(r);
  }
}
const idle = {};
if (idleSeconds > 0) {
  // A start that fails to paint is tried again, up to three times.
  for (const side of ["agent", "bare"]) {
    for (let i = 0; i < 3 && !idle[side]; i++) idle[side] = take(side, idleSeconds * 1000);
  }
}
fs.rmSync(home, { recursive: true, force: true });

const median = (xs) => (xs.length ? [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] : NaN);
const row = (name, a, b, unit, goal) =>
  console.log(
    `${name.padEnd(34)} ${a.toFixed(1).padStart(8)} ${unit.padEnd(2)} ${b.toFixed(1).padStart(8)} ${unit.padEnd(2)}   ${(a / b).toFixed(2)}x` +
      (goal ? ` (goal <= ${goal.toFixed(2)}x) ${a / b <= goal ? "ok" : "MISSED"}` : ""),
  );
console.log(
  `median of ${results.agent.length} (agent) and ${results.bare.length} (bare) starts, interleaved   agent      bare window   ratio`,
);
for (const [name, key, unit, goal] of [
  ["process start -> first paint", "firstPaintMs", "ms", 1.1],
  ["process tree PSS, page idle", "treePssMb", "MB", 1.1],
  ["  UI process PSS", "uiPssMb", "MB"],
  ["  web process PSS", "webPssMb", "MB"],
  ["  network process PSS", "networkPssMb", "MB"],
  ["  other processes PSS", "otherPssMb", "MB"],
]) {
  row(name, median(results.agent.map((r) => r[key])), median(results.bare.map((r) => r[key])), unit, goal);
}
console.log(
  `processes in the tree: agent ${median(results.agent.map((r) => r.processes))}, bare window ${median(results.bare.map((r) => r.processes))}`,
);
for (const side of ["agent", "bare"]) {
  if (failures[side].length) console.log(`${side}: ${failures[side].length} start(s) without a first paint: ${failures[side][0]}`);
}
if (idleSeconds > 0 && idle.agent && idle.bare) {
  // CPU ticks are 10 ms; a floor of one tick keeps an all-idle peer from dividing by zero.
  row(`idle CPU over ${idleSeconds} s from ${idleFromMs / 1000} s`, idle.agent.idleCpuMs, Math.max(idle.bare.idleCpuMs, 10), "ms", 1.2);
}
