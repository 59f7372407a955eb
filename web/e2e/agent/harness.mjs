// The page in the real agent: the test build (WebDriver automation compiled in)
// on the virtual display, driven through WebKitWebDriver, with the test portal
// over real TLS at the address the test build's page enrols against. The run
// script gives this process a loopback of its own, so the portal's fixed port
// meets no other program. Every agent gets fresh data, temporary and runtime
// folders; screenshots go to the artifact folder.
import { spawn } from "node:child_process";
import fs from "node:fs";
import https from "node:https";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { captureWindow } from "../../../src/shell/e2e/screen.mjs";
import { freshAgentHome } from "../../../src/shell/e2e/agent_home.mjs";
import { Driver, waitFor } from "../../../src/shell/e2e/webdriver.mjs";

export { waitFor };

const here = path.dirname(fileURLToPath(import.meta.url));
const portalScript = path.resolve(here, "../../../tools/test-portal/portal.mjs");
export const agent = process.env.ORVEXIA_AGENT;
export const artifacts = process.env.ORVEXIA_TEST_ARTIFACTS ?? os.tmpdir();
export const enrollUrl = process.env.ORVEXIA_PAGE_ENROLL_URL;
const portalPort = Number(process.env.ORVEXIA_E2E_PORTAL_PORT);

// The test portal on its fixed port; `requests()` reads what it has seen.
export async function startPortal(dir) {
  fs.mkdirSync(dir, { recursive: true });
  const child = spawn(process.execPath, [portalScript, "--dir", dir, "--good-port", String(portalPort), "--lifetime", "300"], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  const portsFile = path.join(dir, "ports.json");
  const info = await waitFor(
    `the test portal (${output})`,
    () => {
      if (child.exitCode !== null) throw new Error(`the test portal ended: ${output}`);
      return fs.existsSync(portsFile) && JSON.parse(fs.readFileSync(portsFile, "utf8"));
    },
    20000,
  );
  // One request to the portal as an outside client makes it (the API as
  // another program would call it): resolves with the status and the text
  // whatever the status.
  const request = (method, route, { body, headers = {} } = {}) => {
    const payload = body === undefined ? undefined : JSON.stringify(body);
    return new Promise((resolve, reject) => {
      const req = https.request(
        {
          host: "127.0.0.1",
          port: info.ports.good,
          path: route,
          method,
          ca: fs.readFileSync(info.ca),
          headers: payload ? { "Content-Type": "application/json", ...headers } : headers,
        },
        (res) => {
          let text = "";
          res.on("data", (d) => (text += d));
          res.on("end", () => resolve({ status: res.statusCode, text }));
        },
      );
      req.on("error", reject);
      req.end(payload);
    });
  };
  // A control route of the portal (knobs, codes, devices): resolves with the
  // reply's text, rejects on a status of 300 or more.
  const control = async (method, route, body) => {
    const reply = await request(method, route, { body });
    if (reply.status >= 300) throw new Error(`${route}: ${reply.status} ${reply.text}`);
    return reply.text;
  };
  return {
    info,
    request,
    control,
    origin: `https://127.0.0.1:${info.ports.good}`,
    requests: () =>
      fs.existsSync(info.requests)
        ? fs.readFileSync(info.requests, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l))
        : [],
    stop: () => child.kill("SIGTERM"),
  };
}

export async function startAgent({ args = [] } = {}) {
  if (!agent || !fs.existsSync(agent)) throw new Error(`agent binary not found: ${agent}`);
  const { home, env } = freshAgentHome("orvexia-page-e2e-");
  const portal = await startPortal(path.join(home, "portal"));
  env.ORVEXIA_EXTRA_TLS_ROOTS = portal.info.ca;
  const driver = await Driver.start(env);
  await driver.newSession(agent, ["--automation", ...args]);
  fs.mkdirSync(artifacts, { recursive: true });
  return {
    driver,
    portal,
    home,
    env,
    // What the agent and its web view wrote to their output.
    output: () => driver.log,
    run: (body, ...a) => driver.run(body, ...a),
    // A native command's answer as { v } or { rejected } (a key named "error"
    // would read as a WebDriver error).
    invoke: (command, args = {}) =>
      driver.runAsync(
        `const done = arguments[arguments.length - 1];
         window.__orvexia.invoke(arguments[0], arguments[1]).then((v) => done({ v }), (e) => done({ rejected: String(e) }));`,
        command,
        args,
      ),
    runAsync: (body, ...a) => driver.runAsync(body, ...a),
    // Enrols the way the activation screen does (terms accepted, the portal's
    // code, the secret and the device id stored), then starts again as an
    // enrolled page and waits for its shell. Resolves with the device token.
    async enrol(hostname, { lang } = {}) {
      const invoke = this.invoke;
      await driver.run(
        `localStorage.setItem("orvexia_eula_accepted_v1", "1");
         if (arguments[0]) localStorage.setItem("orvexia_lang", arguments[0]);`,
        lang ?? null,
      );
      const enrolled = await invoke("enroll_agent", { url: enrollUrl, enrollmentToken: portal.info.enrollmentCode, hostname });
      if (enrolled.rejected !== undefined) throw new Error(`enroll_agent: ${enrolled.rejected}`);
      const reply = JSON.parse(enrolled.v.body);
      for (const [command, args] of [
        ["store_portal_agent_secret", { secretB64: reply.agentSecret }],
        ["mirror_portal_device_id", { deviceId: reply.token, agentSyncUrl: enrollUrl.replace(/\/enroll$/, "/sync") }],
      ]) {
        const answer = await invoke(command, args);
        if (answer.rejected !== undefined) throw new Error(`${command}: ${answer.rejected}`);
      }
      await driver.run(`localStorage.setItem("activation_token", arguments[0]);`, reply.token);
      await driver.post("/refresh", {});
      // The frame turns active while the registration is still being
      // confirmed; the shell comes after that.
      await waitFor("the enrolled shell", () => driver.run(`return document.querySelector("[data-page]") !== null;`), 30000);
      return reply.token;
    },
    // Switches the shell to a page through the navigation event, as the
    // page's own links do, until the shell shows it.
    async goTo(page) {
      await waitFor(
        `the ${page} page`,
        () =>
          driver.run(
            `if (document.querySelector('[data-page="' + arguments[0] + '"]')) return true;
             window.dispatchEvent(new CustomEvent("orvexia:navigate-page", { detail: { page: arguments[0] } }));
             return false;`,
            page,
          ),
        20000,
        250,
      );
    },
    // Waits for the start splash to be gone (it fades over the first screen)
    // and for the entry animations to end, unless the splash is the subject.
    async screenshot(name, { splash = false } = {}) {
      if (!splash) {
        await waitFor(
          "the splash to be gone and the animations over",
          () =>
            driver.run(
              `return document.getElementById("orvexia-splash") === null &&
                 document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getTiming().iterations === Infinity);`,
            ),
          10000,
        );
      }
      // The view's last frame may lag the document by a frame or two.
      await driver.runAsync(
        "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100)));",
      );
      // Taken from the display: WebDriver's own capture is blank under Xvfb.
      const file = path.join(artifacts, `page-agent-${name}.png`);
      await captureWindow(driver, file);
      console.log(`[e2e] screenshot ${file}`);
      return file;
    },
    async stop() {
      try {
        await driver.endSession();
      } catch {
        // already ended
      }
      driver.stop();
      portal.stop();
      if (process.exitCode) console.log(driver.log);
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}
