// First start of the page in the real agent: under the agent's policy, the
// splash, the terms, then the title bar over the activation screen; storage
// deciding language and theme; and the built-in enrol endpoint reaching the test
// portal over TLS.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { enrollUrl, startAgent, waitFor } from "./harness.mjs";
import {
  pageStateProbe,
  splashStyleProbe,
  unloadedResourcesProbe,
  violationsProbe,
  watchViolations,
} from "../probes.mjs";

let app;
before(async () => {
  app = await startAgent();
});
after(async () => {
  await app?.stop();
});

const state = () => app.run(pageStateProbe);
const settled = (what, ready) =>
  waitFor(what, async () => {
    const s = await state();
    return s.rendered && s.splash === null && ready(s) && s;
  });

// This WebKit writes no console lines for the automation session (it is
// ephemeral), so a refusal is caught by what it leaves behind: a style, sheet or
// image that did not load or apply, or a violation event once the page is up.
test("a first start under the agent's policy: splash, the terms alone, then the title bar over the activation screen, nothing refused", async () => {
  assert.deepEqual(await app.run(unloadedResourcesProbe), []);
  const shown = await settled("the terms without the splash", (s) => s.terms);
  await app.screenshot("terms-dark-bg");
  assert.equal(shown.lang, "bg");
  assert.equal(shown.bodyClass, "");
  assert.match(shown.rootClass, /\borvexia-veyra\b/);
  assert.equal(shown.titleBar, false);
  assert.equal(shown.heading, "Условия за ползване");
  assert.deepEqual(await app.run(splashStyleProbe), { name: "orvexia-splash-spin", duration: "0.75s", width: "32px" });
  assert.deepEqual(await app.run(unloadedResourcesProbe), []);

  // Accepting the terms brings the title bar and, for a device without a token,
  // the activation screen, with the logo and styles loading under the policy.
  await app.run(watchViolations);
  await app.run(`document.querySelector("[role=dialog] input[type=checkbox]").click();`);
  await app.run(`[...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent === "Продължи").click();`);
  const activation = await settled("the activation screen", (s) => s.titleBar && s.activation);
  assert.equal(activation.terms, false);
  assert.equal(activation.layout, null);
  assert.equal(await app.run(`return localStorage.getItem("orvexia_eula_accepted_v1");`), "1");
  await app.screenshot("activation-dark-bg");
  assert.deepEqual(await app.run(unloadedResourcesProbe), []);
  assert.deepEqual(await app.run(violationsProbe), []);
  await app.run(`localStorage.clear();`);
});

test("language and theme follow storage, and an accepted start goes straight to the activation screen", async () => {
  await app.run(
    `localStorage.setItem("orvexia_lang", "en"); localStorage.setItem("orvexia_theme", "light");
     localStorage.setItem("orvexia_eula_accepted_v1", "1");`,
  );
  await app.driver.post("/refresh", {});
  const early = await state();
  if (early.splash !== null) {
    assert.match(early.splash, /orvexia-splash--light/);
    await app.screenshot("splash-light", { splash: true });
  }
  const shown = await settled("the activation screen", (s) => s.titleBar && s.activation);
  assert.equal(shown.terms, false);
  assert.equal(shown.lang, "en");
  assert.equal(shown.bodyClass, "theme-light");
  assert.match(shown.text, /Welcome/);
  await app.screenshot("activation-light-en");
  assert.deepEqual(await app.run(unloadedResourcesProbe), []);
});

test("the test build's enrol endpoint is the test portal, reached over TLS through the agent", async () => {
  const reply = await app.runAsync(
    `const done = arguments[arguments.length - 1];
     window.__orvexia.invoke("enroll_agent", { url: arguments[0], enrollmentToken: " ABC1234 ", hostname: "e2e-host" })
       .then((v) => done({ type: typeof v, v }), (e) => done({ error: String(e) }));`,
    enrollUrl,
  );
  assert.equal(reply.error, undefined, reply.error);
  // The portal commands resolve with the {status, body} object itself (issue 11);
  // a text holding it is read the same way until that change lands.
  const result = reply.type === "string" ? JSON.parse(reply.v) : reply.v;
  assert.equal(result.status, 200);
  assert.match(JSON.parse(result.body).deviceId, /^dev-/);
  const enrol = app.portal.requests().find((r) => r.target === "/api/agent/enroll");
  assert.ok(enrol, "the portal saw no enrolment");
  assert.match(enrol.tls, /^TLSv1\.[23]$/);
  assert.deepEqual(JSON.parse(Buffer.from(enrol.body, "base64").toString("utf8")), {
    enrollment_token: "ABC1234",
    hostname: "e2e-host",
  });
});

// A part of the page that fails offers a reload: the window's navigation lock
// lets the page's own reload through, and the page comes back whole.
test("the page's own reload is let through by the window, and the page comes back", async () => {
  await app.run(`window.__orvexiaBeforeReload = true; setTimeout(() => window.location.reload(), 0);`);
  const back = await settled("the page after its reload", (s) => s.activation && s.titleBar);
  assert.equal(await app.run(`return window.__orvexiaBeforeReload === undefined;`), true);
  assert.match(back.rootClass, /\borvexia-veyra\b/);
  assert.deepEqual(await app.run(unloadedResourcesProbe), []);
});
