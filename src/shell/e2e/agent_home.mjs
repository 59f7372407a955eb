// A fresh home for one agent under test: data, temporary and runtime folders of
// its own, and the environment that points the agent at them. No session bus,
// no elevation relay and no start-up update check; screenshots need the
// DMA-BUF renderer, so its switch is taken out.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Driver, waitFor } from "./webdriver.mjs";

export function freshAgentHome(prefix, extraEnv = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  for (const dir of ["lad", "tmp", "run"]) fs.mkdirSync(path.join(home, dir), { mode: 0o700 });
  const env = {
    ...process.env,
    LOCALAPPDATA: path.join(home, "lad"),
    TMPDIR: path.join(home, "tmp"),
    XDG_RUNTIME_DIR: path.join(home, "run"),
    ORVEXIA_SKIP_AUTO_ELEVATE: "1",
    ORVEXIA_SKIP_AUTO_UPDATE: "1",
    NO_AT_BRIDGE: "1",
    ...extraEnv,
  };
  delete env.WEBKIT_DISABLE_DMABUF_RENDERER;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  return { home, env };
}

// The agent started under WebKitWebDriver, once its page has drawn its first
// screen.
export async function openAgent(agent, env) {
  const driver = await Driver.start(env);
  try {
    await driver.newSession(agent, ["--automation"]);
    await waitFor("the page's first screen", () =>
      driver.run("const root = document.getElementById('root'); return !!root && root.childElementCount > 0;"),
    );
  } catch (e) {
    driver.stop();
    throw e;
  }
  return driver;
}

// Ends the session (a test may have ended the agent already) and the driver.
export async function closeAgent(driver) {
  try {
    await driver?.endSession();
  } catch {
    // already ended
  }
  driver?.stop();
}
