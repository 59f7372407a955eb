import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { portalReply, transportError, type PortalRequest } from "../../testing/fakeNative";
import { advance, settle, startFakeClock } from "../../testing/clock";
import { installFake, renderWithSettings } from "../../testing/render";
import { readableValue } from "./TicketBadges";
import { createTicket, fetchTicket, fetchTickets } from "./ticketsApi";
import { TicketsPage } from "./TicketsPage";

// Room for a loaded machine: these render whole pages and lists.
vi.setConfig({ testTimeout: 30_000 });

const hostile = '<img src=x onerror="window.__pwned=1">';

const summaries = [
  { id: "t-1", title: "VPN drops every hour", status: "IN_PROGRESS", priority: "HIGH", createdAt: "2026-03-01T08:00:00Z", commentCount: 2 },
  { id: "t/2", title: hostile, status: "ON_HOLD", priority: "LOW", createdAt: "yesterday", commentCount: 0 },
];

// A portal that holds the tickets, answers the three ticket requests and records them.
function ticketPortal(overrides: Partial<Record<"list" | "detail" | "create", (r: PortalRequest) => ReturnType<typeof portalReply>>> = {}) {
  const requests: PortalRequest[] = [];
  const handler = (r: PortalRequest) => {
    requests.push(r);
    const url = new URL(r.url);
    if (r.method === "POST" && url.pathname.endsWith("/agent/tickets")) {
      return overrides.create?.(r) ?? portalReply(200, { ok: true, ticket: { id: "t-3" } });
    }
    if (url.pathname.endsWith("/agent/tickets")) return overrides.list?.(r) ?? portalReply(200, { tickets: summaries });
    return (
      overrides.detail?.(r) ??
      portalReply(200, {
        ticket: {
          title: "VPN drops every hour",
          status: "IN_PROGRESS",
          priority: "HIGH",
          createdAt: "2026-03-01T08:00:00Z",
          description: `Since Monday.\n${hostile}`,
          comments: [
            { id: "c1", fromAdmin: true, createdAt: "2026-03-01T09:00:00Z", message: "Which office?" },
            { id: "c2", fromAdmin: false, createdAt: "2026-03-01T09:30:00Z", message: hostile },
          ],
        },
      })
    );
  };
  return { requests, handler };
}

async function openPage(portal = ticketPortal(), token: string | null = "dev-1", language: "bg" | "en" = "en") {
  if (token !== null) window.localStorage.setItem("activation_token", token);
  const fake = installFake({ portal: portal.handler });
  const view = renderWithSettings(<TicketsPage />, { language });
  await settle();
  return { fake, view, portal };
}

describe("the ticket requests", () => {
  it("reads the list, one ticket and creates one at the device's paths", async () => {
    const portal = ticketPortal();
    installFake({ portal: portal.handler });
    expect(await fetchTickets("dev 1")).toHaveLength(2);
    expect((await fetchTicket("t/2", "dev 1"))?.comments).toHaveLength(2);
    expect(await createTicket("dev 1", "Subject", "Body")).toBe(true);
    expect(portal.requests.map((r) => `${r.method} ${new URL(r.url).pathname}${new URL(r.url).search}`)).toEqual([
      "GET /api/agent/tickets?deviceId=dev%201",
      "GET /api/agent/tickets/t%2F2",
      "POST /api/agent/tickets",
    ]);
    expect(JSON.parse(portal.requests[2].body!)).toEqual({ deviceId: "dev 1", title: "Subject", description: "Body" });
  });

  it.each([
    [portalReply(500, { error: "boom" }), "HTTP 500"],
    [portalReply(200, "<html>"), "Invalid JSON"],
  ])("fails the list for %o", async (reply, message) => {
    installFake({ portal: () => reply });
    await expect(fetchTickets("d")).rejects.toThrow(message);
  });

  it("fails the list with the command's error when no reply came", async () => {
    installFake({
      portal: (r) => {
        throw transportError("timeout", r.url);
      },
    });
    await expect(fetchTickets("d")).rejects.toThrow(/operation timed out$/);
  });

  it.each([
    [{ ok: true }, true],
    [{ ok: 1 }, true],
    [{ ok: "yes" }, true],
    [{ ok: {} }, true],
    [{ ok: false }, false],
    [{ ok: null }, false],
    [{ ok: 0 }, false],
    [{ ok: "" }, false],
    [{}, false],
  ])("counts a 200 reply %o as created: %s", async (body, created) => {
    installFake({ portal: () => portalReply(200, body) });
    expect(await createTicket("d", "s", "b")).toBe(created);
  });

  it("counts a non-2xx or unreadable create reply as a failure", async () => {
    installFake({ portal: () => portalReply(201, "not json") });
    expect(await createTicket("d", "s", "b")).toBe(false);
    installFake({ portal: () => portalReply(400, { ok: true }) });
    expect(await createTicket("d", "s", "b")).toBe(false);
  });
});

describe("a status or priority the page has no text for", () => {
  it.each([
    ["ON_HOLD", "On hold"],
    ["waiting-for-customer", "Waiting for customer"],
    ["URGENT", "Urgent"],
    ["  __ ", "—"],
  ])("%j reads as %j", (value, word) => {
    expect(readableValue(value)).toBe(word);
  });
});

describe("the Tickets page", () => {
  it("asks for activation without a device token, and sends nothing", async () => {
    const { portal } = await openPage(ticketPortal(), null);
    expect(screen.getByRole("status").textContent).toMatch(/^This device is not activated/);
    expect((screen.getByRole("button", { name: "New Ticket" }) as HTMLButtonElement).disabled).toBe(true);
    expect(portal.requests).toEqual([]);
  });

  it("lists the tickets with their badges; an unknown status shows as a word, in grey", async () => {
    await openPage();
    const items = screen.getAllByRole("listitem");
    expect(items).toHaveLength(2);
    expect(items[0].textContent).toContain("In Progress");
    expect(items[0].textContent).toContain("High");
    // In the page's one format for English, in local time.
    expect(items[0].textContent).toContain("1 Mar 2026, 10:00");
    expect(screen.getByText("On hold").className).toContain("bg-zinc");
    expect(document.body.textContent).not.toMatch(/tickets\./);
    // The portal's text stays text, and the raw time shows when it does not parse.
    expect(screen.getByText(hostile)).toBeTruthy();
    expect(screen.getByText("yesterday")).toBeTruthy();
    expect(document.querySelector("img")).toBeNull();
  });

  it.each([
    [portalReply(200, { tickets: { not: "a list" } }), "No tickets yet"],
    [portalReply(500, {}), "Failed to load tickets."],
  ])("shows %o as '%s'", async (reply, text) => {
    await openPage(ticketPortal({ list: () => reply }));
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("opens a ticket with its comments, plain text throughout, and goes back without reloading", async () => {
    const { portal } = await openPage();
    fireEvent.click(screen.getAllByRole("button", { name: /VPN drops/ })[0]);
    await settle();
    expect(screen.getByText("Comments (2)")).toBeTruthy();
    expect(screen.getByText("Admin")).toBeTruthy();
    expect(screen.getByText("You")).toBeTruthy();
    expect(screen.getByText(hostile)).toBeTruthy();
    expect(screen.getByText(/^Since Monday\./).textContent).toBe(`Since Monday.\n${hostile}`);
    expect(document.querySelector("img")).toBeNull();
    expect((window as { __pwned?: number }).__pwned).toBeUndefined();

    fireEvent.click(screen.getByRole("button", { name: "Back to list" }));
    expect(screen.getAllByRole("listitem")).toHaveLength(2);
    expect(portal.requests.filter((r) => r.method === "GET")).toHaveLength(2);
  });

  it("shows an empty comment list as (0), and a failed ticket read as the load error", async () => {
    await openPage(
      ticketPortal({
        detail: (r) =>
          r.url.includes("t%2F2")
            ? portalReply(404, {})
            : portalReply(200, { ticket: { title: "T", status: "OPEN", priority: "NORMAL", createdAt: "", description: "" } }),
      }),
    );
    fireEvent.click(screen.getAllByRole("button", { name: /VPN drops/ })[0]);
    await settle();
    expect(screen.getByText("Comments (0)")).toBeTruthy();
    expect(screen.getByText("No comments.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Back to list" }));
    fireEvent.click(screen.getAllByRole("listitem")[1].querySelector("button")!);
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("Failed to load tickets.");
  });

  it("creates a ticket, empties the form, reloads the list and returns to it after 1,200 ms", async () => {
    startFakeClock("2026-03-10T10:00:00");
    const { portal } = await openPage();
    fireEvent.click(screen.getByRole("button", { name: "New Ticket" }));
    const submit = () => screen.getByRole("button", { name: "Submit Ticket" }) as HTMLButtonElement;
    fireEvent.change(screen.getByLabelText("Subject"), { target: { value: "   " } });
    fireEvent.change(screen.getByLabelText("Description"), { target: { value: "Printer jammed" } });
    expect(submit().disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Subject"), { target: { value: "  Printer  " } });
    expect(submit().disabled).toBe(false);
    fireEvent.click(submit());
    await settle();
    expect(screen.getByRole("status").textContent).toBe("Ticket created.");
    expect((screen.getByLabelText("Subject") as HTMLInputElement).value).toBe("");
    expect(JSON.parse(portal.requests.find((r) => r.method === "POST")!.body!)).toEqual({
      deviceId: "dev-1",
      title: "Printer",
      description: "Printer jammed",
    });
    expect(portal.requests.filter((r) => r.method === "GET")).toHaveLength(2);
    await advance(1_199);
    expect(screen.queryByLabelText("Subject")).not.toBeNull();
    await advance(1);
    expect(screen.queryByLabelText("Subject")).toBeNull();
    expect(screen.getAllByRole("listitem")).toHaveLength(2);
  });

  // Where the user goes in the 1,200 ms after the portal answered, or while
  // the create call is still out. The answer says nothing over a view opened
  // since and never leads back to the list from it; a ticket created empties
  // only a field that still holds the text it sent, and a failure keeps all.
  const subject = () => (screen.getByLabelText("Subject") as HTMLInputElement).value;
  // The two fields as the user finds them next: in the form shown, else in the
  // one opened from the list.
  const fieldsFoundNext = () => {
    if (screen.queryByLabelText("Subject") === null) {
      fireEvent.click(screen.getByRole("button", { name: "Back to list" }));
      fireEvent.click(screen.getByRole("button", { name: "New Ticket" }));
    }
    return [subject(), (screen.getByLabelText("Description") as HTMLTextAreaElement).value];
  };
  const backToList = () => fireEvent.click(screen.getByRole("button", { name: "Back to list" }));
  const newTicket = () => fireEvent.click(screen.getByRole("button", { name: "New Ticket" }));
  const retypeSubject = () => fireEvent.change(screen.getByLabelText("Subject"), { target: { value: "Second one" } });
  const onTheTicket = () => expect(screen.getByRole("heading", { name: "VPN drops every hour" })).toBeTruthy();
  const onAForm = () => expect(screen.getByLabelText("Subject")).toBeTruthy();
  type Fields = [subject: string, description: string];
  const moves: [string, () => void, () => void, { created: Fields; failed: Fields }][] = [
    [
      "a ticket opened from the list",
      () => {
        backToList();
        fireEvent.click(screen.getAllByRole("listitem")[0].querySelector("button")!);
      },
      onTheTicket,
      { created: ["", ""], failed: ["Printer", "Jammed"] },
    ],
    [
      "nothing typed in the new form",
      () => {
        backToList();
        newTicket();
      },
      onAForm,
      { created: ["", ""], failed: ["Printer", "Jammed"] },
    ],
    [
      "only the subject retyped in a new form opened from the list",
      () => {
        backToList();
        newTicket();
        retypeSubject();
      },
      onAForm,
      { created: ["Second one", ""], failed: ["Second one", "Jammed"] },
    ],
    [
      "only the subject retyped in a new form opened over the old one",
      () => {
        newTicket();
        retypeSubject();
      },
      onAForm,
      { created: ["Second one", ""], failed: ["Second one", "Jammed"] },
    ],
  ];
  const movesAfterAnswer = moves.flatMap(([where, move, stays, fields]) =>
    (["created", "failed"] as const).flatMap((outcome) =>
      (["after the answer", "while the create call is out"] as const).map(
        (when) => [where, outcome, when, move, stays, fields[outcome]] as const,
      ),
    ),
  );
  it.each(movesAfterAnswer)("leaves a view the user moved on to alone: %s, %s, %s", async (_where, outcome, when, move, stays, fields) => {
    startFakeClock("2026-03-10T10:00:00");
    const message = outcome === "created" ? "Ticket created." : "Failed to create ticket.";
    const { fake } = await openPage(
      ticketPortal(outcome === "failed" ? { create: () => portalReply(500, { error: "boom" }) } : {}),
    );
    newTicket();
    fireEvent.change(screen.getByLabelText("Subject"), { target: { value: "Printer" } });
    fireEvent.change(screen.getByLabelText("Description"), { target: { value: "Jammed" } });
    if (when === "after the answer") {
      fireEvent.click(screen.getByRole("button", { name: "Submit Ticket" }));
      await settle();
      expect(screen.getByRole("status").textContent).toBe(message);
      await advance(600);
      move();
    } else {
      const held = fake.hold("portal_http_post_json");
      fireEvent.click(screen.getByRole("button", { name: "Submit Ticket" }));
      await held.arrived;
      move();
      held.release();
    }
    await advance(600);
    await settle();
    stays();
    expect(screen.queryByText(message)).toBeNull();
    await advance(5_000);
    stays();
    expect(screen.queryByText(message)).toBeNull();
    expect(fieldsFoundNext()).toEqual(fields);
  });

  it("empties the form a late answer came from, though the user left it for the list", async () => {
    const { fake } = await openPage();
    fireEvent.click(screen.getByRole("button", { name: "New Ticket" }));
    fireEvent.change(screen.getByLabelText("Subject"), { target: { value: "Printer" } });
    fireEvent.change(screen.getByLabelText("Description"), { target: { value: "Jammed" } });
    const held = fake.hold("portal_http_post_json");
    fireEvent.click(screen.getByRole("button", { name: "Submit Ticket" }));
    await held.arrived;
    fireEvent.click(screen.getByRole("button", { name: "Back to list" }));
    held.release();
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "New Ticket" }));
    expect(subject()).toBe("");
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("keeps the typed text when the portal answers ok false", async () => {
    await openPage(ticketPortal({ create: () => portalReply(200, { ok: false }) }));
    fireEvent.click(screen.getByRole("button", { name: "New Ticket" }));
    fireEvent.change(screen.getByLabelText("Subject"), { target: { value: "VPN" } });
    fireEvent.change(screen.getByLabelText("Description"), { target: { value: "Down" } });
    fireEvent.click(screen.getByRole("button", { name: "Submit Ticket" }));
    await settle();
    expect(screen.getByRole("status").textContent).toBe("Failed to create ticket.");
    expect((screen.getByLabelText("Subject") as HTMLInputElement).value).toBe("VPN");
  });

  it("clears the return timer when the page is left", async () => {
    startFakeClock("2026-03-10T10:00:00");
    const { view } = await openPage();
    fireEvent.click(screen.getByRole("button", { name: "New Ticket" }));
    fireEvent.change(screen.getByLabelText("Subject"), { target: { value: "VPN" } });
    fireEvent.change(screen.getByLabelText("Description"), { target: { value: "Down" } });
    const before = vi.getTimerCount();
    fireEvent.click(screen.getByRole("button", { name: "Submit Ticket" }));
    await settle();
    expect(screen.getByRole("status").textContent).toBe("Ticket created.");
    expect(vi.getTimerCount()).toBe(before + 1);
    view.unmount();
    expect(vi.getTimerCount()).toBe(before);
  });
});
