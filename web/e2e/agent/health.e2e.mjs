// Security Health in the real agent: the page enrolled against the test portal
// runs the native posture collection, which on this machine has none of the
// Windows tools and fails every check closed; the page lists each with its
// guidance, and the deadlines card shows the portal's incidents.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startAgent, waitFor } from "./harness.mjs";

let app;
before(async () => {
  app = await startAgent();
});
after(async () => {
  await app?.stop();
});

const healthShown = () =>
  app.run(`
    const screen = document.querySelector("[data-screen=security]");
    if (!screen) return null;
    const card = screen.querySelector("[data-testid=incident-deadlines]");
    return {
      state: screen.querySelector("[role=status][data-state]").dataset.state,
      failed: [...screen.querySelectorAll("li[data-check][data-status]")].map((li) => li.dataset.check + ":" + li.dataset.status),
      lastChecked: /Last checked: \\S/.test(screen.textContent),
      deadlines: card ? card.textContent : "",
      urgent: card ? card.dataset.urgent : null,
    };`);

test("Health shows the stand-in posture, every check failing closed, with its guidance", async () => {
  await app.enrol("e2e-health", { lang: "en" });
  const snapshot = await app.invoke("get_security_posture_snapshot");
  assert.equal(snapshot.rejected, undefined, snapshot.rejected);
  const posture = snapshot.v;
  for (const key of ["firewall_ok", "antivirus_active", "updates_ok", "disk_encrypted", "uac_enabled", "integrity_ok"]) {
    assert.equal(posture[key], false, `${key} in ${JSON.stringify(posture)}`);
  }
  // Without an integrity manifest beside it the program cannot vouch for its
  // file: a warning where a development build says so, else a failure.
  const integrity = posture.integrity_dev_mode ? "warn" : "issue";

  await app.goTo("security");
  const shown = await waitFor(
    "the checks' answers and the deadlines",
    async () => {
      const s = await healthShown();
      return s && s.lastChecked && s.urgent !== null && !/Loading deadlines/.test(s.deadlines) && s;
    },
    60000,
    250,
  );
  assert.equal(shown.state, "at_risk");
  assert.deepEqual(shown.failed, [
    "firewall:issue",
    "antivirus:issue",
    "updates:issue",
    "encryption:issue",
    "uac:issue",
    `integrity:${integrity}`,
  ]);
  assert.match(shown.deadlines, /NIS2 Article 23 — incident deadlines/);
  assert.match(shown.deadlines, /OVERDUE \+/);
  assert.equal(shown.urgent, "true");
  assert.ok(app.portal.requests().some((r) => r.route === "nis2-deadlines" && r.signature === "valid"));
  await app.screenshot("health-stand-in-posture");
  await app.run(`document.querySelector("li[data-check=firewall]").scrollIntoView({ block: "start" });`);
  await app.screenshot("health-stand-in-checks");

  // The firewall's guidance, and a verification that finds it still off.
  await app.run(`document.querySelector("li[data-check=firewall] button").click();`);
  const dialog = await waitFor("the remediation dialog", () =>
    app.run(`return document.querySelector("[role=dialog]")?.textContent ?? null;`),
  );
  assert.match(dialog, /^Network perimeter/);
  assert.match(dialog, /Open Windows Security > Firewall & network protection > Turn on for all profiles\./);
  await app.screenshot("health-stand-in-remediation");
  await app.run(
    `[...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent === "I applied this — verify again").click();`,
  );
  await waitFor(
    "the verification's answer",
    () =>
      app.run(
        `return [...document.querySelectorAll("[role=dialog] button")].some((b) => b.textContent === "I applied this — verify again" && !b.disabled);`,
      ),
    60000,
    250,
  );
  assert.notEqual(await app.run(`return document.querySelector("[role=dialog]");`), null, "the dialog stays open");
});
