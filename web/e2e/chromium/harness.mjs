// The page in Chromium (the Windows web view is Chromium): Debian's browser
// driven by playwright-core, the production bundle served from this build's
// asset table under the agent's policy, and the fake native door installed
// before the page's scripts. Screenshots go to the artifact folder.
import { build } from "esbuild";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { startPageServer } from "./pageServer.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const artifacts = process.env.ORVEXIA_TEST_ARTIFACTS ?? path.join(here, "../../test-artifacts");
const assetServe = process.env.ORVEXIA_ASSET_SERVE;

// The flags this machine's Chromium needs: no sandbox as root, no GPU, and no
// connection of its own to the outside.
const k_chromium_args = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// The two looks every screen is shot in: Bulgarian on dark, English on light.
export const k_looks = [
  { lang: "bg", theme: "dark", name: "dark-bg" },
  { lang: "en", theme: "light", name: "light-en" },
];

// Every language in every theme, for a state whose words and look are both new.
export const k_every_look = ["dark", "light"].flatMap((theme) =>
  ["bg", "en"].map((lang) => ({ lang, theme, name: `${theme}-${lang}` })),
);

export const portalReply = (status, body) => ({ status, body: typeof body === "string" ? body : JSON.stringify(body) });

export const k_active_wazuh = { id: "001", name: "ws-01", status: "active", version: "4.7.2" };

// The agent secret a scripted enrolment hands out.
export const k_agent_secret = Buffer.from("0123456789abcdef0123").toString("base64");

// The storage of an enrolled device behind accepted terms, in the given look.
export const enrolledStorage = (look, extra = {}) => ({
  orvexia_lang: look.lang,
  orvexia_theme: look.theme,
  orvexia_eula_accepted_v1: "1",
  activation_token: "dev-e2e",
  orvexia_enrolled_hostname: "WS-01",
  ...extra,
});

// The portal of an enrolled device that is well: registered, synced with an
// active Wazuh agent, its statistics known; `sync` and `statsStatus` change
// what it reports. Anything else is not found.
export function enrolledDevicePortal({
  sync = () => portalReply(200, { ok: true, deviceStatus: "SECURE", wazuh: k_active_wazuh }),
  statsStatus = "active",
} = {}) {
  return async (request) => {
    const path = new URL(request.url).pathname;
    if (path === "/api/agent/sync") return sync(request);
    if (path.startsWith("/api/agent/device/")) return portalReply(200, { registered: true });
    if (path === "/api/agent/wazuh-agent-config") return portalReply(200, { ok: true, wazuhManager: { host: "wazuh.corp.test" } });
    if (path.endsWith("/stats")) {
      return portalReply(200, {
        device: { id: "dev-e2e", hostname: "WS-01" },
        wazuh: { ...k_active_wazuh, status: statsStatus },
      });
    }
    return portalReply(404, { ok: false });
  };
}

async function fakeDoorScript() {
  const out = await build({
    entryPoints: [path.join(here, "fakeHostEntry.ts")],
    bundle: true,
    format: "iife",
    target: "es2022",
    write: false,
    logLevel: "silent",
  });
  return out.outputFiles[0].text;
}

// Switches the shell to a page through the navigation event, as the page's own
// links do, sent again until the shell shows it: an event sent before the
// enrolled shell listens (while the registration is still confirmed) is lost.
export const showPage = (page, id) =>
  page.waitForFunction(
    (p) => {
      if (document.querySelector(`[data-page="${p}"]`)) return true;
      window.dispatchEvent(new CustomEvent("orvexia:navigate-page", { detail: { page: p } }));
      return false;
    },
    id,
    { polling: 250, timeout: 30_000 },
  );

// The page at rest, as a user sees it a few seconds on: the finite animations
// running (the views' entry, the marks' few pulses, the hover fades) are run
// to their end at once instead of waited for, while a spinner, which never
// ends, keeps turning; no page is still loading its code; and no scroll
// position has moved for three frames (a smooth scroll is no animation).
export const atRest = async (page) => {
  await page.evaluate(() => {
    window.__orvexiaRest = { scrolled: null, frames: 0 };
  });
  await page.waitForFunction(() => {
    const finite = (a) => a.playState === "running" && a.effect?.getComputedTiming().iterations !== Infinity;
    for (const animation of document.getAnimations()) if (finite(animation)) animation.finish();
    const scrolled = [...document.querySelectorAll("*")]
      .filter((e) => e.scrollTop !== 0 || e.scrollLeft !== 0)
      .map((e) => `${e.scrollTop},${e.scrollLeft}`)
      .join(" ");
    const rest = window.__orvexiaRest;
    rest.frames = scrolled === rest.scrolled ? rest.frames + 1 : 0;
    rest.scrolled = scrolled;
    const loading = document.querySelector("[data-testid=page-loading]") !== null;
    return !loading && rest.frames >= 3 && !document.getAnimations().some(finite);
  });
};

// Holds the page's timers until the returned function lets them go, so that a
// state the page shows for a moment only, until a timer of its own ends it, is
// still there for a slow screenshot on a loaded machine. Promises, events and
// the portal's answers go on meanwhile. Once per context. The pause is set
// 10 s ahead, as the clock cannot be set back however slow this call is.
export async function holdTimers(page) {
  await page.clock.install();
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 10_000));
  return () => page.clock.resume();
}

export async function startChromium() {
  if (!assetServe || !fs.existsSync(assetServe)) throw new Error(`orvexia-asset-serve not found: ${assetServe}`);
  const [server, door] = await Promise.all([startPageServer(assetServe), fakeDoorScript()]);
  // Scrollbars are drawn, so that screenshots show them as users see them.
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: k_chromium_args,
    ignoreDefaultArgs: ["--hide-scrollbars"],
  });
  fs.mkdirSync(artifacts, { recursive: true });
  return {
    browser,
    server,
    origin: server.origin,
    // Opens the page in a new context: fresh storage seeded with `storage`, the
    // fake door with `native` options, portal requests answered by `portal`;
    // `beforeLoad` is given the page before it is loaded (to route its files).
    async open({
      storage = {},
      native = {},
      portal,
      width = 1280,
      height = 800,
      colorScheme = "dark",
      path: at = "/",
      beforeLoad,
    } = {}) {
      const context = await browser.newContext({ viewport: { width, height }, colorScheme });
      const page = await context.newPage();
      const consoleMessages = [];
      page.on("console", (m) => consoleMessages.push(`${m.type()}: ${m.text()}`));
      page.on("pageerror", (e) => consoleMessages.push(`pageerror: ${e.message}`));
      if (portal) await page.exposeFunction("__orvexiaPortal", portal);
      // Storage is seeded once per context, so reloads keep what the page wrote.
      await page.addInitScript((values) => {
        if (window.sessionStorage.getItem("__orvexia_seeded") === "1") return;
        window.sessionStorage.setItem("__orvexia_seeded", "1");
        for (const [k, v] of Object.entries(values)) window.localStorage.setItem(k, v);
      }, storage);
      // The splash's life as the page lives it: shown, its classes, removed.
      await page.addInitScript(() => {
        const log = (window.__orvexiaSplashLog = []);
        document.addEventListener("DOMContentLoaded", () => {
          const splash = document.getElementById("orvexia-splash");
          if (!splash) return;
          const at = () => Math.round(performance.now());
          log.push({ at: at(), event: "shown", className: splash.className });
          new MutationObserver(() => log.push({ at: at(), event: "class", className: splash.className })).observe(
            splash,
            { attributes: true, attributeFilter: ["class"] },
          );
          const removal = new MutationObserver(() => {
            if (splash.isConnected) return;
            log.push({ at: at(), event: "removed" });
            removal.disconnect();
          });
          removal.observe(document.body, { childList: true });
        });
      });
      await page.addInitScript((options) => {
        window.__orvexiaFakeOptions = options;
      }, native);
      await page.addInitScript({ content: door });
      await beforeLoad?.(page);
      const response = await page.goto(server.origin + at);
      return {
        page,
        context,
        response,
        consoleMessages,
        calls: () => page.evaluate(() => window.__orvexiaFake.calls),
        splashLog: () => page.evaluate(() => window.__orvexiaSplashLog),
        state: () => page.evaluate(() => window.__orvexiaFake.state),
        emit: (event, payload) => page.evaluate(([e, p]) => window.__orvexiaFake.emit(e, p), [event, payload]),
        async screenshot(name) {
          const file = path.join(artifacts, `page-chromium-${name}.png`);
          await page.screenshot({ path: file });
          console.log(`[e2e] screenshot ${file}`);
          return file;
        },
      };
    },
    async stop() {
      await browser.close();
      await server.close();
    },
  };
}
