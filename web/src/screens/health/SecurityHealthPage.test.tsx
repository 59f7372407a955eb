import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { AgentValue } from "../../agent/AgentProvider";
import type { PostureSnapshot } from "../../native";
import { advance, settle, startFakeClock } from "../../testing/clock";
import { portalReply, type FakeNativeOptions } from "../../testing/fakeNative";
import { installFake } from "../../testing/render";
import { PassedChecksList } from "./CheckLists";
import { agentValue, passingPosture, renderHealth, signalAt, summaryOk, syncedState, wazuhRecord } from "./healthFixtures";
import { checksWithStatus } from "./postureChecks";
import { SecurityHealthPage } from "./SecurityHealthPage";

const allOk = passingPosture();
const devBuild: PostureSnapshot = { ...allOk, integrity_ok: false, integrity_dev_mode: true, integrity_status_code: "manifest_missing" };

function fakeWith(posture: PostureSnapshot, options: FakeNativeOptions = {}) {
  return installFake({ state: { posture }, portal: () => portalReply(200, { incidents: [] }), ...options });
}

async function showPage(posture: PostureSnapshot, agent: AgentValue = agentValue(), language: "en" | "bg" = "en") {
  const fake = fakeWith(posture);
  const view = renderHealth(<SecurityHealthPage />, { agent, language });
  await settle();
  return { fake, view };
}

const statusBar = () => screen.getByRole("status", { name: "Overall security status" });
const coreCard = () => screen.getByTestId("core-status");
const refreshButton = () => screen.getByRole("button", { name: "Refresh checks" });
const failedCards = () => [...document.querySelectorAll("li[data-check][data-status]")].map((li) => li.getAttribute("data-check"));
const passedHeader = () => screen.queryByRole("button", { name: /security layers active$/ });
const lastChecked = () => screen.queryByText(/^Last checked:/)?.textContent ?? null;
const checksFailedNotice = () => screen.queryByTestId("checks-failed")?.textContent ?? null;
const snapshotCalls = (fake: ReturnType<typeof fakeWith>) => fake.callsOf("get_security_posture_snapshot").length;

describe("Security Health: the full refresh", () => {
  it("runs once on opening, lists a warning among the failures, and a later refresh with all passing shows the hero", async () => {
    const fake = fakeWith(devBuild);
    const held = fake.hold("get_security_posture_snapshot");
    renderHealth(<SecurityHealthPage />);
    await held.arrived;
    expect(statusBar().textContent).toBe("Checking your protection status…");
    expect(refreshButton().hasAttribute("disabled")).toBe(true);
    expect(screen.getByTestId("refresh-spinner")).toBeTruthy();
    expect(screen.getByTestId("checks-pending")).toBeTruthy();
    expect(lastChecked()).toBeNull();

    held.release();
    await settle();
    expect(snapshotCalls(fake)).toBe(1);
    expect(statusBar().textContent).toBe("Your system is currently at risk.");
    expect(screen.getByRole("heading", { name: "1 items need your attention" })).toBeTruthy();
    expect(failedCards()).toEqual(["integrity"]);
    expect(screen.getByText("System integrity").closest("li")!.textContent).toContain(
      "Checks that the Orvexia program file is unchanged since installation",
    );
    expect(passedHeader()!.textContent).toBe("5 security layers active");
    expect(passedHeader()!.getAttribute("aria-expanded")).toBe("false");
    expect(lastChecked()).toMatch(/^Last checked: \S/);
    expect(refreshButton().hasAttribute("disabled")).toBe(false);

    fake.state.posture = allOk;
    fireEvent.click(refreshButton());
    // One click, one command call, however often it is pressed meanwhile.
    fireEvent.click(refreshButton());
    await settle();
    expect(snapshotCalls(fake)).toBe(2);
    expect(statusBar().textContent).toBe("Your system is currently secure.");
    expect(screen.getByTestId("fully-secure")).toBeTruthy();
    expect(failedCards()).toEqual([]);
    expect(passedHeader()).toBeNull();
  });

  it("a rejected snapshot says the checks could not be run, in the bar and where the lists stand, until a refresh succeeds", async () => {
    const fake = fakeWith(allOk, { overrides: { get_security_posture_snapshot: () => { throw "spawn powershell: not found"; } } });
    renderHealth(<SecurityHealthPage />);
    await settle();
    expect(snapshotCalls(fake)).toBe(1);
    expect(statusBar().textContent).toBe("Your protection status could not be checked.");
    expect(statusBar().getAttribute("data-state")).toBe("unavailable");
    expect(checksFailedNotice()).toBe("The local checks could not be run on this computer. Refresh the checks to try again.");
    expect(screen.queryByTestId("checks-pending")).toBeNull();
    expect(failedCards()).toEqual([]);
    expect(passedHeader()).toBeNull();
    expect(screen.queryByTestId("fully-secure")).toBeNull();
    // The tool's own words stay out of the page.
    expect(document.body.textContent).not.toContain("spawn powershell");
    expect(lastChecked()).not.toBeNull();

    // A refresh under way is checking again; once it answers, the notice goes.
    fake.override("get_security_posture_snapshot", undefined);
    const held = fake.hold("get_security_posture_snapshot");
    fireEvent.click(refreshButton());
    await held.arrived;
    expect(statusBar().textContent).toBe("Checking your protection status…");
    expect(checksFailedNotice()).toBeNull();
    held.release();
    await settle();
    expect(statusBar().textContent).toBe("Your system is currently secure.");
    expect(checksFailedNotice()).toBeNull();
  });

  it("a rejected snapshot on an isolated network: the bar says at risk, the notice still says why no check is listed", async () => {
    fakeWith(allOk, { overrides: { get_security_posture_snapshot: () => { throw "BLOCKING_JOIN_FAILED: x"; } } });
    renderHealth(<SecurityHealthPage />, { agent: agentValue({ networkIsolated: true }), language: "bg" });
    await settle();
    const bar = screen.getByRole("status", { name: "Обобщено състояние на сигурността" });
    expect(bar.textContent).toBe("Вашата система в момента е под риск.");
    expect(checksFailedNotice()).toBe(
      "Локалните проверки не можаха да се изпълнят на този компютър. Обновете проверките, за да опитате отново.",
    );
  });
});

// A read that was rejected is not a passing check: whichever run it was, and
// whatever the check stood at before, the bar never says "secure" after it.
describe("Security Health: a rejected read", () => {
  type Before = "ok" | "warn" | "issue";
  const unavailable = "Your protection status could not be checked.";
  const atRisk = "Your system is currently at risk.";
  const snapshotFor: Record<Before, PostureSnapshot> = { ok: allOk, warn: devBuild, issue: { ...allOk, disk_encrypted: false } };
  // Brings the page to the check standing at `before`, then has one run of
  // the checks rejected; the dialog of a verification stays open, or was
  // closed while its check ran.
  const runs: Record<"full refresh" | "verification", (fake: ReturnType<typeof fakeWith>, before: Before) => Promise<void>> = {
    "full refresh": async (fake, before) => {
      fake.state.posture = snapshotFor[before];
      fireEvent.click(refreshButton());
      await settle();
      const held = fake.hold("get_security_posture_snapshot");
      fireEvent.click(refreshButton());
      await held.arrived;
      held.rejectWith("spawn powershell: not found");
      await settle();
    },
    verification: async (fake, before) => {
      // Only a failing check has a dialog to verify it from.
      fake.state.posture = snapshotFor[before === "ok" ? "issue" : before];
      fireEvent.click(refreshButton());
      await settle();
      fireEvent.click(screen.getByRole("button", { name: "Fix now" }));
      const held = fake.hold("get_security_posture_snapshot");
      fireEvent.click(screen.getByRole("button", { name: "I applied this — verify again" }));
      await held.arrived;
      if (before === "ok") {
        // The check passes in a full refresh run while it is being verified.
        fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
        fake.state.posture = allOk;
        fireEvent.click(refreshButton());
        await settle();
        expect(statusBar().textContent).toBe("Your system is currently secure.");
      }
      held.rejectWith("BLOCKING_JOIN_FAILED: x");
      await settle();
    },
  };
  const cases: [keyof typeof runs, Before, string, string[], string | null][] = [
    ["full refresh", "ok", unavailable, [], null],
    ["full refresh", "warn", unavailable, [], null],
    ["full refresh", "issue", unavailable, [], null],
    // The check keeps what it was last read as, in its list, and the page
    // says that the checks could not be run.
    ["verification", "ok", unavailable, [], "6 security layers active"],
    ["verification", "warn", atRisk, ["integrity"], "5 security layers active"],
    ["verification", "issue", atRisk, ["encryption"], "5 security layers active"],
  ];
  it.each(cases)("%s rejected, the check before %s", async (run, before, bar, failed, passed) => {
    const { fake } = await showPage(allOk);
    await runs[run](fake, before);
    expect(statusBar().textContent).toBe(bar);
    expect(failedCards()).toEqual(failed);
    expect(passedHeader()?.textContent ?? null).toBe(passed);
    expect(screen.queryByTestId("fully-secure")).toBeNull();
    expect(checksFailedNotice()).toBe("The local checks could not be run on this computer. Refresh the checks to try again.");
    if (run === "verification" && before !== "ok") {
      expect(screen.getByRole("button", { name: "I applied this — verify again" }).hasAttribute("disabled")).toBe(false);
    }

    // A run that answers takes the notice away again.
    fake.state.posture = allOk;
    fireEvent.click(refreshButton());
    await settle();
    expect(statusBar().textContent).toBe("Your system is currently secure.");
    expect(checksFailedNotice()).toBeNull();
  });
});

describe("Security Health: status bar and core card", () => {
  const now = Date.now();
  const cases: [string, PostureSnapshot, Partial<AgentValue>, string, string, boolean, boolean][] = [
    ["all passing and fully protected", allOk, {}, "Your system is currently secure.", "Orvexia Shield Core: active & protecting", true, true],
    [
      "all passing, synced but not fully protected",
      allOk,
      { portalSync: syncedState(now, { wazuh: wazuhRecord("disconnected") }), wazuhServiceRunning: false },
      "Your system is currently at risk.",
      "Orvexia Shield Core: not fully active",
      false,
      true,
    ],
    ["isolated", allOk, { networkIsolated: true }, "Your system is currently at risk.", "Network is isolated — cloud protection is limited", false, true],
    [
      "never synced, nothing from Wazuh",
      allOk,
      { portalSync: { ...syncedState(now), updatedAt: 0, lastSuccessAt: 0, wazuh: null } },
      "Checking your protection status…",
      "Waiting for Security Core link for this device",
      false,
      true,
    ],
    [
      "a summary error with every check passing",
      allOk,
      { securitySummary: { status: "error", message: "down" } },
      "Your system is currently at risk.",
      "Orvexia Shield Core: active & protecting",
      true,
      true,
    ],
    ["a development build", devBuild, {}, "Your system is currently at risk.", "Orvexia Shield Core: active & protecting", true, false],
  ];
  it.each(cases)("%s", async (_what, posture, agent, status, heading, glow, hero) => {
    await showPage(posture, agentValue(agent));
    expect(statusBar().textContent).toBe(status);
    expect(coreCard().parentElement!.querySelector("h2")!.textContent).toBe(heading);
    expect(screen.queryByTestId("core-glow") !== null).toBe(glow);
    expect(screen.queryByTestId("fully-secure") !== null).toBe(hero);
  });
});

describe("Security Health: the vulnerability buckets", () => {
  const bucketText = (title: string) => screen.getByRole("heading", { name: title }).closest("article")!.querySelector("p")!.textContent;

  it("counts critical and high, medium and low, and the compliance failures", async () => {
    await showPage(allOk, agentValue({ securitySummary: summaryOk({ critical: 2, high: 1, medium: 0, low: 4 }, { fail: 3 }) }));
    expect(bucketText("Critical fixes")).toBe(
      "3 critical or high-priority updates are missing — install them as soon as you can.",
    );
    expect(bucketText("Security improvements")).toBe(
      "4 improvement points (medium/low priority). 3 compliance checks need attention in the portal.",
    );
    expect(bucketText("Stable protections")).toBe(
      "A stable profile follows once you address critical and recommended items above.",
    );
    expect(screen.queryByTestId("telemetry-notice")).toBeNull();
  });

  it("with nothing to fix earns the healthy card; a summary error shows the none texts and the pending one", async () => {
    const { view } = await showPage(allOk);
    expect(bucketText("Critical fixes")).toBe("No critical or high-priority update gaps detected.");
    expect(bucketText("Security improvements")).toBe("No medium/low vulnerability signals.");
    expect(bucketText("Stable protections")).toBe("Core protections look good — keep updates and good habits.");
    view.rerenderWith(agentValue({ securitySummary: { status: "error", message: "down" } }));
    expect(bucketText("Critical fixes")).toBe("No critical or high-priority update gaps detected.");
    expect(bucketText("Stable protections")).toBe(
      "A stable profile follows once you address critical and recommended items above.",
    );
  });

  it("shows the portal's notice when the agent is not linked or a hint is given", async () => {
    const { view } = await showPage(allOk, agentValue({ securitySummary: summaryOk({}, { linked: false, hint: "Install the agent" }) }));
    const notice = screen.getByTestId("telemetry-notice");
    expect(notice.textContent).toBe(
      "Device not linked to Orvexia servers yet — contact your administrator.Server hint: Install the agent",
    );
    expect(notice.querySelector("hr")).not.toBeNull();
    view.rerenderWith(agentValue({ securitySummary: summaryOk({}, { hint: "<b>plain</b>" }) }));
    expect(screen.getByTestId("telemetry-notice").textContent).toBe("Server hint: <b>plain</b>");
    expect(screen.getByTestId("telemetry-notice").querySelector("hr, b:not(strong)")).toBeNull();
  });

  it("opens each bucket's guidance, closed by Escape, the backdrop and both close buttons", async () => {
    await showPage(allOk);
    const howToFix = () => screen.getAllByRole("button", { name: "How to fix" });
    const closers: [string, () => void][] = [
      ["Escape", () => fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" })],
      ["the backdrop", () => fireEvent.mouseDown(screen.getByTestId("health-dialog-backdrop"))],
      ["the icon", () => fireEvent.click(within(screen.getByRole("dialog")).getAllByRole("button", { name: "Close" })[0])],
      ["the button", () => fireEvent.click(within(screen.getByRole("dialog")).getAllByRole("button", { name: "Close" })[1])],
    ];
    const texts = [
      "Open Settings > Windows Update and install all critical and mandatory updates. Restart when prompted.",
      "Review recommendations in your organization portal and Windows Security for medium risks. Contact IT if unsure.",
      "Keep the OS updated and use strong passwords. Scan periodically from this app.",
      "Open Settings > Windows Update and install all critical and mandatory updates. Restart when prompted.",
    ];
    for (const [i, [what, close]] of closers.entries()) {
      fireEvent.click(howToFix()[i % 3]);
      const dialog = screen.getByRole("dialog", { name: "Guidance" });
      expect(dialog.textContent, what).toContain(texts[i]);
      // A click inside the dialog is not one on the backdrop.
      fireEvent.mouseDown(dialog);
      expect(screen.queryByRole("dialog")).not.toBeNull();
      close();
      expect(screen.queryByRole("dialog"), what).toBeNull();
    }
  });
});

describe("Security Health: the remediation dialog", () => {
  it("verifies one check with one command call; a check still failing keeps it open, a passing one closes it", async () => {
    startFakeClock("2026-03-02T10:00:00");
    const { fake } = await showPage({ ...allOk, firewall_ok: false, uac_enabled: false });
    const checkedAt = lastChecked();
    expect(failedCards()).toEqual(["firewall", "uac"]);
    fireEvent.click(within(screen.getByText("Network perimeter").closest("li")!).getByRole("button", { name: "Fix now" }));
    const dialog = screen.getByRole("dialog", { name: "Network perimeter" });
    expect(dialog.textContent).toContain("What to do");
    expect(dialog.textContent).toContain("Inbound/outbound traffic filtering");
    expect(dialog.textContent).toContain("Open Windows Security > Firewall & network protection > Turn on for all profiles.");

    await advance(5 * 60_000);
    const held = fake.hold("get_security_posture_snapshot");
    fireEvent.click(within(dialog).getByRole("button", { name: "I applied this — verify again" }));
    await held.arrived;
    const busy = within(dialog).getByRole("button", { name: "Re-checking…" });
    expect(busy.hasAttribute("disabled")).toBe(true);
    held.release();
    await settle();
    expect(snapshotCalls(fake)).toBe(2);
    expect(screen.getByRole("dialog", { name: "Network perimeter" })).toBeTruthy();
    expect(within(dialog).getByRole("button", { name: "I applied this — verify again" }).hasAttribute("disabled")).toBe(false);
    expect(failedCards()).toEqual(["firewall", "uac"]);

    fake.state.posture = { ...allOk, uac_enabled: false };
    fireEvent.click(within(dialog).getByRole("button", { name: "I applied this — verify again" }));
    await settle();
    expect(snapshotCalls(fake)).toBe(3);
    expect(screen.queryByRole("dialog")).toBeNull();
    // Only the verified check moved; the other keeps its last full result.
    expect(failedCards()).toEqual(["uac"]);
    expect(passedHeader()!.textContent).toBe("5 security layers active");
    expect(lastChecked()).toBe(checkedAt);
  });

  it("a verification rejected after its dialog was closed still lands on the check; reopening starts afresh", async () => {
    const { fake } = await showPage({ ...allOk, disk_encrypted: false });
    fireEvent.click(screen.getByRole("button", { name: "Fix now" }));
    const held = fake.hold("get_security_posture_snapshot");
    fireEvent.click(screen.getByRole("button", { name: "I applied this — verify again" }));
    await held.arrived;
    // Closed while the check runs: the answer still lands on the check.
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    held.rejectWith("BLOCKING_JOIN_FAILED: x");
    await settle();
    expect(failedCards()).toEqual(["encryption"]);
    expect(checksFailedNotice()).not.toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Fix now" }));
    expect(screen.getByRole("button", { name: "I applied this — verify again" }).hasAttribute("disabled")).toBe(false);
  });

  it("keeps focus inside while open and gives it back on closing", async () => {
    await showPage({ ...allOk, antivirus_active: false });
    const fixNow = screen.getByRole("button", { name: "Fix now" });
    fixNow.focus();
    fireEvent.click(fixNow);
    const dialog = screen.getByRole("dialog", { name: "Malware defense" });
    const [icon] = within(dialog).getAllByRole("button", { name: "Close" });
    const verify = within(dialog).getByRole("button", { name: "I applied this — verify again" });
    expect(document.activeElement).toBe(icon);
    fireEvent.keyDown(dialog, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(verify);
    fireEvent.keyDown(dialog, { key: "Tab" });
    expect(document.activeElement).toBe(icon);
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(document.activeElement).toBe(fixNow);
  });
});

describe("Security Health: Escape in the dialogs", () => {
  // A click on the dialog's text leaves no button focused: the focus is on
  // the dialog itself, or on the page's body where nothing can take it.
  const dialogs: [string, () => void][] = [
    ["the guidance", () => fireEvent.click(screen.getAllByRole("button", { name: "How to fix" })[0])],
    ["the remediation", () => fireEvent.click(screen.getByRole("button", { name: "Fix now" }))],
  ];
  it.each(dialogs)("closes %s dialog wherever the focus is", async (_what, open) => {
    await showPage({ ...allOk, uac_enabled: false });
    open();
    const dialog = screen.getByRole("dialog");
    dialog.focus();
    expect(document.activeElement).toBe(dialog);
    fireEvent.keyDown(dialog, { key: "Tab", shiftKey: true });
    expect(document.activeElement?.textContent).not.toBe("");
    expect(dialog.contains(document.activeElement)).toBe(true);

    (document.activeElement as HTMLElement).blur();
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("Security Health: the check lists", () => {
  it("the hero's details open the passed list, and its header closes it again", async () => {
    await showPage(allOk);
    expect(passedHeader()).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "View details" }));
    expect(passedHeader()!.getAttribute("aria-expanded")).toBe("true");
    expect([...document.querySelectorAll("ul li[data-check]")].map((li) => li.textContent)).toEqual([
      "Network perimeter",
      "Malware defense",
      "System updates",
      "Data privacy",
      "Account safety",
      "System integrity",
    ]);
    fireEvent.click(passedHeader()!);
    expect(passedHeader()).toBeNull();
    expect(screen.getByTestId("fully-secure")).toBeTruthy();
  });

  it("the passed list keeps its open state when the failed list changes under it", async () => {
    const { fake } = await showPage({ ...allOk, updates_ok: false });
    expect(passedHeader()!.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(screen.getByRole("button", { name: "Fix now" }));
    const held = fake.hold("get_security_posture_snapshot");
    fireEvent.click(screen.getByRole("button", { name: "I applied this — verify again" }));
    await held.arrived;
    // The check is being verified: no failed check is left, the list stays closed.
    expect(failedCards()).toEqual([]);
    expect(passedHeader()!.getAttribute("aria-expanded")).toBe("false");
    held.release();
    await settle();
  });

  it("the passed list the user opened stays open after Refresh checks, and one closed stays closed", async () => {
    const { fake } = await showPage({ ...allOk, updates_ok: false });
    fireEvent.click(passedHeader()!);
    expect(passedHeader()!.getAttribute("aria-expanded")).toBe("true");
    const held = fake.hold("get_security_posture_snapshot");
    fireEvent.click(refreshButton());
    await held.arrived;
    held.release();
    await settle();
    expect(passedHeader()!.getAttribute("aria-expanded")).toBe("true");

    fireEvent.click(passedHeader()!);
    fireEvent.click(refreshButton());
    await settle();
    expect(passedHeader()!.getAttribute("aria-expanded")).toBe("false");
  });

  it("a list first shown without failures starts open", () => {
    renderHealth(<PassedChecksList passed={checksWithStatus("ok").slice(0, 2)} defaultOpen />);
    expect(passedHeader()!.getAttribute("aria-expanded")).toBe("true");
    expect(passedHeader()!.textContent).toBe("2 security layers active");
  });

  it("speaks the user's language", async () => {
    await showPage({ ...allOk, uac_enabled: false }, agentValue(), "bg");
    expect(screen.getByRole("heading", { name: "1 елемента изискват внимание" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Поправи сега" })).toBeTruthy();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Здраве на защитата");
  });
});

describe("Security Health: the plan card", () => {
  it("shows the NIS2 score rounded, the month's events and the last scan", async () => {
    startFakeClock("2026-03-15T12:00:00");
    const now = Date.now();
    const { view } = await showPage(
      allOk,
      agentValue(
        {
          nis2Summary: { status: "ok", checkedAt: now, overallScore: 72.5, measureCount: 10 },
          liveEvents: {
            status: "ok",
            checkedAt: now,
            events: [signalAt(now - 60_000, "a"), signalAt(new Date("2026-03-01T00:00:00").getTime(), "b"), signalAt(new Date("2026-02-28T23:59:00").getTime(), "c")],
          },
          lastScanAt: now - 5 * 60_000,
        },
        now,
      ),
    );
    const text = screen.getByRole("heading", { name: "Your plan & protection" }).parentElement!.textContent;
    expect(text).toContain("NIS2 summary: 73%");
    expect(text).toContain("Security events this month: 2");
    expect(text).toContain("Last scan: 5 minutes ago");
    view.rerenderWith(agentValue({ nis2Summary: { status: "unavailable", message: "x", code: 404 } }, now));
    const after = screen.getByRole("heading", { name: "Your plan & protection" }).parentElement!.textContent;
    expect(after).toContain("Full detail in your organization portal.");
    expect(after).toContain("Security events this month: 0");
    expect(after).toContain("Last scan: never");
  });
});

describe("Security Health outside an enrolment", () => {
  it("still runs the local checks, with nothing from the portal", async () => {
    const fake = fakeWith(allOk);
    renderHealth(<SecurityHealthPage />, { agent: null });
    await settle();
    expect(snapshotCalls(fake)).toBe(1);
    expect(statusBar().textContent).toBe("Checking your protection status…");
    expect(coreCard().parentElement!.textContent).toBe("Waiting for Security Core link for this device");
  });

  it("drops an answer that arrives after the page was left", async () => {
    const fake = fakeWith(allOk);
    const held = fake.hold("get_security_posture_snapshot");
    const view = renderHealth(<SecurityHealthPage />);
    await held.arrived;
    view.unmount();
    await act(async () => held.release());
    await settle();
    expect(snapshotCalls(fake)).toBe(1);
  });
});
