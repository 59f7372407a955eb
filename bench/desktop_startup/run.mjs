// Start-up benchmark of the desktop host: time from process start to the page's
// first paint on screen, and resident memory (the UI process, and the web and
// network processes apart), for the agent and for a bare WebKitGTK window
// showing the same page, measured alternately in the same run.
//
// usage: bench/desktop_startup/run [build folder] [rounds]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const build = path.resolve(process.argv[2] ?? "build");
const rounds = Number(process.argv[3] ?? 7);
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
for (const dir of ["lad", "tmp", "run"]) fs.mkdirSync(path.join(home, dir), { mode: 0o700 });
const env = {
  ...process.env,
  LOCALAPPDATA: path.join(home, "lad"),
  TMPDIR: path.join(home, "tmp"),
  XDG_RUNTIME_DIR: path.join(home, "run"),
  ORVEXIA_SKIP_AUTO_ELEVATE: "1",
  NO_AT_BRIDGE: "1",
};

// The splash background of the page (black below its glow), at a point inside
// either window and off its logo and text.
const measure = (program, args) =>
  JSON.parse(execFileSync(probe, ["300", "700", "000000", "--", program, ...args], { env, encoding: "utf8" }));

const results = { agent: [], bare: [] };
measure(agent, []);  // warms the file cache, unmeasured
measure(bare, [dist]);
for (let i = 0; i < rounds; i++) {
  results.agent.push(measure(agent, []));
  results.bare.push(measure(bare, [dist]));
}
fs.rmSync(home, { recursive: true, force: true });

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(`median of ${rounds} starts           agent     bare window   ratio (goal <= 1.2x)`);
for (const [name, key, unit] of [
  ["process start -> first paint", "firstPaintMs", "ms"],
  ["UI process RSS", "uiRssMb", "MB"],
  ["web process RSS (apart)", "webRssMb", "MB"],
  ["network process RSS (apart)", "networkRssMb", "MB"],
]) {
  const a = median(results.agent.map((r) => r[key]));
  const b = median(results.bare.map((r) => r[key]));
  console.log(`${name.padEnd(30)} ${a.toFixed(1).padStart(8)} ${unit} ${b.toFixed(1).padStart(8)} ${unit}   ${(a / b).toFixed(2)}x`);
}
