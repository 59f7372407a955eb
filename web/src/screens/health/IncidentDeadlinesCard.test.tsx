import { fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { advance, settle, startFakeClock } from "../../testing/clock";
import { portalReply, type PortalHandler } from "../../testing/fakeNative";
import { installFake } from "../../testing/render";
import { seedStorage } from "../../testing/storage";
import { renderHealth } from "./healthFixtures";
import { IncidentDeadlinesCard } from "./IncidentDeadlinesCard";

const H = 3_600_000;

const incidents = {
  incidents: [
    {
      id: "INC 7/1",
      title: "Ransomware note found on a file server share",
      detectedAt: "2026-03-01T08:00:00Z",
      severity: "CRITICAL",
      status: "OPEN",
      deadlines: {
        earlyWarning: { msToDue: -7_200_000, filedAt: null },
        notification: { msToDue: 21_600_000, filedAt: null },
        finalReport: { msToDue: 259_200_000, filedAt: null },
      },
    },
    {
      id: "INC-2",
      title: "Lost laptop",
      detectedAt: "not-a-date",
      severity: "LOW",
      status: "CONTAINED",
      deadlines: {
        earlyWarning: { msToDue: -H, filedAt: "2026-03-01T09:00:00Z" },
        notification: { msToDue: 0 },
        finalReport: { msToDue: null },
      },
    },
  ],
};

const card = () => screen.getByTestId("incident-deadlines");
const row = (title: string, key: string) => {
  const item = screen.getByText(title).closest("li")!;
  return item.querySelector(`[data-deadline=${key}] dd`)!.textContent;
};

async function showCard(portal: PortalHandler, language: "en" | "bg" = "en") {
  seedStorage({ activation_token: "dev-1" });
  const fake = installFake({ portal });
  const view = renderHealth(<IncidentDeadlinesCard />, { language });
  await settle();
  return { fake, view };
}

describe("the incident deadlines card", () => {
  it("lists the incidents with their tags and pulses while a deadline is overdue or near", async () => {
    const { fake } = await showCard(() => portalReply(200, incidents));
    expect(card().dataset.urgent).toBe("true");
    expect(within(card()).getByRole("heading").textContent).toBe("NIS2 Article 23 — incident deadlines");
    const first = "Ransomware note found on a file server share";
    expect(row(first, "earlyWarning")).toBe("OVERDUE +2h");
    expect(row(first, "notification")).toBe("DUE SOON 6h");
    expect(row(first, "finalReport")).toBe("3d");
    expect(row("Lost laptop", "earlyWarning")).toBe("FILED");
    expect(row("Lost laptop", "notification")).toBe("OVERDUE +1m");
    expect(row("Lost laptop", "finalReport")).toBe("");
    const lines = [...card().querySelectorAll("li p:nth-child(2)")].map((p) => p.textContent);
    expect(lines).toEqual([
      "Detected 1 Mar 2026, 10:00 · CRITICAL · OPEN",
      "Detected — · LOW · CONTAINED",
    ]);

    // The link goes to the system's browser, never into the window.
    const link = within(screen.getByText(first).closest("li")!).getByRole("link", { name: "Open incident" });
    expect(link.getAttribute("href")).toBe("https://www.orvexia-portal.example/admin/en/incidents/INC%207%2F1");
    expect(link.getAttribute("target")).toBe("_blank");
    expect(link.getAttribute("rel")).toBe("noopener noreferrer");
    fireEvent.click(link);
    await settle();
    expect(fake.state.opened).toEqual(["https://www.orvexia-portal.example/admin/en/incidents/INC%207%2F1"]);
  });

  it("does not pulse for a filed deadline, one just past six hours, or an incident without deadlines", async () => {
    await showCard(() =>
      portalReply(200, {
        incidents: [
          { id: "a", title: "Filed late", deadlines: { earlyWarning: { msToDue: -H, filedAt: "2026-03-01" } } },
          { id: "b", title: "Far", deadlines: { notification: { msToDue: 21_600_001 } } },
          { id: "c", title: "Bare" },
        ],
      }),
    );
    expect(card().dataset.urgent).toBe("false");
    expect(row("Far", "notification")).toBe("6h");
    expect(["earlyWarning", "notification", "finalReport"].map((k) => row("Bare", k))).toEqual(["", "", ""]);
  });

  it("speaks Bulgarian for any language but English, links included", async () => {
    await showCard(() => portalReply(200, incidents), "bg");
    expect(within(card()).getByRole("heading").textContent).toBe("NIS2 чл. 23 — срокове за инциденти");
    expect(row("Ransomware note found on a file server share", "earlyWarning")).toBe("ПРОСРОЧЕН +2 ч");
    expect(screen.getAllByRole("link", { name: "Отвори инцидента" })[1].getAttribute("href")).toBe(
      "https://www.orvexia-portal.example/admin/bg/incidents/INC-2",
    );
  });

  it("shows the all-clear line for an empty list", async () => {
    await showCard(() => portalReply(200, { incidents: [] }));
    expect(card().textContent).toContain("No open significant incidents — your organization is current with NIS2 Art. 23.");
  });

  it("on a 404 shows the error and keeps asking every minute; an answer replaces it, never the loading text", async () => {
    startFakeClock();
    let status = 404;
    const { fake, view } = await showCard(() => (status === 404 ? portalReply(404, { error: "no" }) : portalReply(200, incidents)));
    expect(card().textContent).toContain("Could not load deadlines");
    expect(fake.portalRequests).toHaveLength(1);
    await advance(59_000);
    expect(fake.portalRequests).toHaveLength(1);
    await advance(1_000);
    expect(fake.portalRequests).toHaveLength(2);
    expect(card().textContent).toContain("Could not load deadlines");
    status = 200;
    await advance(60_000);
    expect(fake.portalRequests).toHaveLength(3);
    expect(card().textContent).toContain("Lost laptop");
    expect(card().textContent).not.toContain("Loading deadlines…");
    // Left: no more requests.
    view.unmount();
    await advance(180_000);
    expect(fake.portalRequests).toHaveLength(3);
  });

  it("asks one at a time, so a slow answer never overwrites a newer one", async () => {
    startFakeClock();
    let asked = 0;
    const { fake } = await showCard(() => {
      asked += 1;
      if (asked > 1) return portalReply(200, { incidents: [] });
      // The first answer, an old list, arrives 65 s late.
      return new Promise((resolve) => setTimeout(() => resolve(portalReply(200, incidents)), 65_000));
    });
    await advance(66_000);
    expect(card().textContent).toContain("No open significant incidents");
    expect(fake.portalRequests).toHaveLength(2);
  });

  it("shows the loading text until the first answer", async () => {
    seedStorage({ activation_token: "dev-1" });
    const fake = installFake({ portal: () => portalReply(200, { incidents: [] }) });
    const held = fake.hold("portal_http_get");
    renderHealth(<IncidentDeadlinesCard />);
    await held.arrived;
    expect(card().textContent).toBe("NIS2 Article 23 — incident deadlinesLoading deadlines…");
    held.release();
    await settle();
    expect(card().textContent).not.toContain("Loading deadlines…");
  });
});
