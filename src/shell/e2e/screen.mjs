// Screenshots of what a user sees, for the end-to-end suites (this one and the
// page's). WebKitWebDriver's own capture comes back blank white under Xvfb while
// the window shows the page, so the picture is taken from the X display itself
// (ImageMagick's import), cut to the window's rectangle.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

function grab(file, { x, y, width, height }) {
  execFileSync("import", ["-window", "root", "-crop", `${width}x${height}+${x}+${y}`, "+repage", file]);
  return Number(execFileSync("identify", ["-format", "%k", file], { encoding: "utf8" }));
}

// Writes the PNG of the window of the driver's session to `file` and returns
// the number of distinct colours in it. The display may show the window a
// moment after the page has finished (the view paints on its own schedule), so
// a capture of one flat colour is taken again for up to `timeoutMs`.
export async function captureWindow(driver, file, timeoutMs = 10000) {
  const rect = await driver.get("/window/rect");
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const deadline = Date.now() + timeoutMs;
  let colours = grab(file, rect);
  while (colours <= 1 && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 250));
    colours = grab(file, rect);
  }
  return colours;
}
