import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { translatorFor } from "../i18n/translate";
import type { PortalSyncState } from "../portal/syncState";
import { agentValue, renderWithAgent } from "../testing/agentValue";
import { installFake } from "../testing/render";
import { seedStorage } from "../testing/storage";
import { syncedState, wazuhRecord } from "../testing/syncFixtures";
import { advance, settle, startFakeClock } from "../testing/clock";
import { IsolationBanner } from "./IsolationBanner";
import { ProtectionStatusCard } from "./ProtectionStatusCard";
import { StatusHeader } from "./StatusHeader";
import { UpdateNotices } from "./UpdateNotices";

const en = { language: "en" as const, t: translatorFor("en") };
const portal = "https://www.orvexia-portal.example";

const synced = (fields: Partial<PortalSyncState> = {}): PortalSyncState =>
  syncedState(Date.now() - 1_000, { deviceStatus: "SECURE", wazuh: wazuhRecord("active", { name: "WS-01" }), ...fields });

describe("the status header and the protection card together", () => {
  const both = () => (
    <>
      <StatusHeader />
      <ProtectionStatusCard />
    </>
  );
  const states = () => [
    screen.getByTestId("status-header").dataset.status,
    screen.getByTestId("protection-card").dataset.status,
  ];

  it("reads INFECTED exactly in the header and upper-cased in the card", () => {
    seedStorage({ activation_token: "dev-1" });
    const exact = renderWithAgent(both(), { portalSync: synced({ deviceStatus: "INFECTED" }) }, en);
    expect(states()).toEqual(["infected", "infected"]);
    exact.unmount();
    const view = renderWithAgent(both(), { portalSync: synced({ deviceStatus: "infected" }) }, en);
    const [header, card] = [view.getByTestId("status-header"), view.getByTestId("protection-card")];
    expect([header.dataset.status, card.dataset.status]).toEqual(["partial", "infected"]);
    expect(within(header).getByText("Security Core is not fully active")).toBeTruthy();
    expect(within(card).getByText("Attention: issue reported")).toBeTruthy();
  });

  it("shows isolation in both, over a sync error", () => {
    seedStorage({ activation_token: "dev-1" });
    renderWithAgent(both(), {
      networkIsolated: true,
      portalSync: synced({ lastError: "x", syncErrorKind: "timeout", errorTechnical: "operation timed out" }),
    }, en);
    expect(states()).toEqual(["isolated", "isolated"]);
    expect(screen.getByTestId("status-header").dataset.frame).toBe("red");
  });

  it("calls the device by its enrolled host name, with a live dot", () => {
    seedStorage({ activation_token: "dev-1", orvexia_enrolled_hostname: "FINANCE-07" });
    renderWithAgent(<StatusHeader />, { portalSync: synced({ wazuh: { ...synced().wazuh!, name: "finance-07" } }) }, en);
    const header = screen.getByTestId("status-header");
    expect(header.dataset.frame).toBe("green");
    expect(within(header).getAllByText("FINANCE-07")).toHaveLength(1);
    expect(within(header).getByText("Agent: FINANCE-07 — active")).toBeTruthy();
    expect(within(header).getByRole("img", { name: "Connected to cloud" })).toBeTruthy();
  });

  it("puts the raw detail of a sync error in the tooltip", () => {
    seedStorage({ activation_token: "dev-1" });
    renderWithAgent(<StatusHeader />, {
      portalSync: synced({ syncErrorKind: "dns", lastError: "x", errorTechnical: "Could not resolve host: portal" }),
    }, en);
    const line = screen.getByText(/could not be resolved/);
    expect(line.getAttribute("title")).toBe("Could not resolve host: portal");
  });

  it("keeps the last check phrase current, every 30 s", async () => {
    startFakeClock("2026-03-02T10:00:00Z");
    seedStorage({ activation_token: "dev-1" });
    renderWithAgent(<ProtectionStatusCard />, { portalSync: synced(), lastScanAt: Date.now() - 50_000 }, en);
    expect(screen.getByText("less than a minute ago")).toBeTruthy();
    await advance(30_000);
    expect(screen.getByText("1 minute ago")).toBeTruthy();
  });

  it("says when there was no check yet", () => {
    renderWithAgent(<ProtectionStatusCard />, {}, en);
    expect(screen.getByTestId("protection-card").textContent).toContain("Last check: no scan yet");
  });
});

describe("the update notices", () => {
  it("show nothing without an update", () => {
    const { container } = renderWithAgent(<UpdateNotices />);
    expect(container.innerHTML).toBe("");
  });

  it("show both cards, each closed on its own", () => {
    const view = renderWithAgent(<UpdateNotices />, {
      veyraUpdateNudge: { version: "1.4.0" },
      portalReleaseNudge: { latestVersion: "1.5.0", currentVersion: "1.0.0" },
    }, en);
    const region = screen.getByRole("region", { name: "Updates" });
    expect(within(region).getByText("Version 1.4.0 is available. Get it from your organization’s IT team or portal.")).toBeTruthy();
    expect(within(region).getByText("The portal lists 1.5.0; this device is on 1.0.0. Get it from your organization’s IT team or portal.")).toBeTruthy();
    const [closeApp, closePortal] = within(region).getAllByRole("button", { name: "Dismiss" });
    fireEvent.click(closePortal);
    expect(view.agent.dismissPortalReleaseNudge).toHaveBeenCalledTimes(1);
    expect(view.agent.dismissVeyraUpdateNudge).not.toHaveBeenCalled();
    fireEvent.click(closeApp);
    expect(view.agent.dismissVeyraUpdateNudge).toHaveBeenCalledTimes(1);
  });

  // The Settings page has nothing about updates: the application update comes
  // from IT or the portal, and the release's own links are on its card.
  it("lead to no Settings page: a card without links has only its close button", () => {
    renderWithAgent(<UpdateNotices />, {
      veyraUpdateNudge: { version: "1.4.0" },
      portalReleaseNudge: { latestVersion: "2.0.0", currentVersion: "1.0.0" },
    }, en);
    expect(screen.queryAllByRole("link")).toEqual([]);
    expect(screen.getAllByRole("button").map((b) => b.getAttribute("aria-label") ?? b.textContent)).toEqual(["Dismiss", "Dismiss"]);
  });

  // The release card says only what it offers: its links when it has any
  // that can be opened, else where the new version comes from.
  const releaseTexts: [string, Record<string, string>, "bg" | "en", string][] = [
    ["a download link", { windowsUrl: "https://downloads.elsewhere.test/orvexia.msi" }, "en",
      "The portal lists 2.0.0; this device is on 1.0.0. Use the links below or open the portal."],
    ["a download link beside the portal's", { windowsUrl: "https://downloads.elsewhere.test/orvexia.msi", portalHomeUrl: `${portal}/` }, "bg",
      "Порталът публикува версия 2.0.0; вие сте на 1.0.0. Изтеглете инсталатора от връзките по-долу или отворете портала."],
    // The portal's own link is no installer to download.
    ["only the portal's link", { portalHomeUrl: `${portal}/` }, "bg",
      "Порталът публикува версия 2.0.0; вие сте на 1.0.0. Получете я от ИТ отдела на организацията или от портала."],
    ["only the portal's link", { portalHomeUrl: `${portal}/` }, "en",
      "The portal lists 2.0.0; this device is on 1.0.0. Get it from your organization’s IT team or portal."],
    ["no address", {}, "en",
      "The portal lists 2.0.0; this device is on 1.0.0. Get it from your organization’s IT team or portal."],
    ["no address", {}, "bg",
      "Порталът публикува версия 2.0.0; вие сте на 1.0.0. Получете я от ИТ отдела на организацията или от портала."],
    ["only addresses that cannot be opened", { windowsUrl: "javascript:alert(1)", portalHomeUrl: "http://portal.test/" }, "en",
      "The portal lists 2.0.0; this device is on 1.0.0. Get it from your organization’s IT team or portal."],
  ];
  it.each(releaseTexts)("word the release card with %s (%o) in %s", (_what, links, language, text) => {
    renderWithAgent(<UpdateNotices />, { portalReleaseNudge: { latestVersion: "2.0.0", currentVersion: "1.0.0", ...links } }, {
      language,
      t: translatorFor(language),
    });
    expect(screen.getByText(/^(The portal lists|Порталът публикува)/).textContent).toBe(text);
  });

  it("offer each https link without user information, wherever it points, and open it in the browser through the checked helper", async () => {
    const fake = installFake();
    renderWithAgent(<UpdateNotices />, {
      portalReleaseNudge: {
        latestVersion: "2.0.0",
        currentVersion: "1.0.0",
        portalHomeUrl: `${portal}/`,
        windowsUrl: "https://downloads.elsewhere.test/orvexia-2.0.0.msi",
        macOsArm64Url: "https://admin@downloads.elsewhere.test/mac.pkg",
        macOsX64Url: "javascript:alert(1)",
      },
    }, en);
    const links = screen.getAllByRole("link");
    expect(links.map((l) => [l.textContent, l.getAttribute("href"), l.getAttribute("target"), l.getAttribute("rel")])).toEqual([
      ["Open portal", `${portal}/`, "_blank", "noreferrer noopener"],
      ["Download — Windows", "https://downloads.elsewhere.test/orvexia-2.0.0.msi", "_blank", "noreferrer noopener"],
    ]);
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    act(() => void links[1].dispatchEvent(click));
    expect(click.defaultPrevented).toBe(true);
    await settle();
    expect(fake.state.opened).toEqual(["https://downloads.elsewhere.test/orvexia-2.0.0.msi"]);
  });
});

describe("the isolation banner", () => {
  it("shows nothing while the network is open", () => {
    const { container } = renderWithAgent(<IsolationBanner />);
    expect(container.innerHTML).toBe("");
  });

  it("offers the restore, shows it under way, and says when it failed", () => {
    const restoreNetwork = vi.fn(async () => {});
    const view = renderWithAgent(<IsolationBanner />, { networkIsolated: true, restoreNetwork }, en);
    const banner = screen.getByTestId("isolation-banner");
    expect(banner.getAttribute("aria-live")).toBe("polite");
    expect(within(banner).getByText("Outbound traffic is stopped on this device. Tap the button to restore access.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Restore network access" }));
    expect(restoreNetwork).toHaveBeenCalledTimes(1);

    view.unmount();
    renderWithAgent(<IsolationBanner />, { networkIsolated: true, networkRestoring: true }, en);
    const busy = screen.getByRole("button", { name: "Restoring network access…" }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);

    renderWithAgent(<IsolationBanner />, { networkIsolated: true, networkRestoreError: "netsh exit=1" }, en);
    expect(screen.getByTestId("isolation-restore-failed").textContent).toBe(
      "Network access could not be restored: netsh exit=1",
    );
  });
});

describe("in Bulgarian", () => {
  it("the header waits for its first sync", () => {
    seedStorage({ activation_token: "dev-1" });
    renderWithAgent(<StatusHeader />, agentValue());
    expect(screen.getByText("Свързване с портала…")).toBeTruthy();
    expect(screen.getByText("Изчаква се първи отговор от сървъра.")).toBeTruthy();
  });
});
