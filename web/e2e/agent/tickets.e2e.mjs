// The Tickets page of an enrolled page in the real agent against the test
// portal: the tickets the portal starts with are listed, one opens with its comments, and a
// ticket written on the page's form arrives at the portal under this device.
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

// Types into a React field the way a user does: the value through the
// element's own setter, then the input event React listens to.
const typeInto = (selector, text) =>
  app.run(
    `const el = document.querySelector(arguments[0]);
     const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, "value").set.call(el, arguments[1]);
     el.dispatchEvent(new Event("input", { bubbles: true }));`,
    selector,
    text,
  );

const clickButton = (label) =>
  app.run(
    `const b = [...document.querySelectorAll("[data-screen=tickets] button")].find((x) => x.textContent.includes(arguments[0]));
     if (!b) return "no button " + arguments[0];
     b.click();
     return null;`,
    label,
  );

test("a ticket written on the Tickets page arrives at the test portal", async () => {
  const device = await app.enrol("e2e-tickets", { lang: "en" });
  await app.goTo("tickets");
  await waitFor("the portal's starting tickets", () => app.run(`return document.querySelectorAll("[data-screen=tickets] li button").length === 4;`), 30000);
  await app.screenshot("tickets-list");

  assert.equal(await clickButton("Suspicious e-mail attachment opened"), null);
  await waitFor("the ticket", () => app.run(`return document.body.innerText.includes("Comments (0)");`), 20000);
  assert.equal(await clickButton("Back to list"), null);

  assert.equal(await clickButton("New Ticket"), null);
  await waitFor("the form", () => app.run(`return document.querySelector("[data-screen=tickets] textarea") !== null;`), 10000);
  const title = `Laptop fan loud after update ${Date.now()}`;
  await typeInto("[data-screen=tickets] input[type=text]", `  ${title}  `);
  await typeInto("[data-screen=tickets] textarea", "Since the last Windows update the fan runs all the time.");
  assert.equal(await clickButton("Submit Ticket"), null);
  await waitFor("the confirmation", () => app.run(`return document.body.innerText.includes("Ticket created.");`), 20000);
  await app.screenshot("tickets-created");

  const held = JSON.stringify(JSON.parse(await app.portal.control("GET", "/__test/tickets")));
  assert.ok(held.includes(title), held.slice(0, 400));
  const create = app.portal.requests().find((r) => r.route === "ticket-create");
  assert.equal(create.signature, "valid");
  assert.deepEqual(JSON.parse(Buffer.from(create.body, "base64").toString("utf8")), {
    deviceId: device,
    title,
    description: "Since the last Windows update the fan runs all the time.",
  });
  // Back at the list, the new ticket on top.
  await waitFor("the list with the new ticket", () => app.run(`return document.querySelectorAll("[data-screen=tickets] li button").length === 5;`), 20000);
});
