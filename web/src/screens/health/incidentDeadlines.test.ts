import { describe, expect, it } from "vitest";
import { portalReply, transportError } from "../../testing/fakeNative";
import { installFake } from "../../testing/render";
import { seedStorage } from "../../testing/storage";
import {
  deadlineState,
  detectedTimeText,
  formatDueDuration,
  hasUrgentDeadline,
  incidentUrl,
  loadIncidentDeadlines,
  readIncidents,
  type Deadline,
} from "./incidentDeadlines";

const H = 3_600_000;
const M = 60_000;
const due = (msToDue: number | null, filed = false): Deadline => ({ msToDue, filed });

describe("a deadline's state", () => {
  const cases: [string, Deadline, string][] = [
    ["filed, though overdue", due(-7_200_000, true), "filed"],
    ["no due time", due(null), "ok"],
    ["passed two hours ago", due(-7_200_000), "overdue"],
    ["due this very moment", due(0), "overdue"],
    ["due in exactly six hours", due(21_600_000), "near"],
    ["due a millisecond later than six hours", due(21_600_001), "ok"],
    ["due in a minute", due(M), "near"],
    ["due in three days", due(259_200_000), "ok"],
  ];
  it.each(cases)("%s", (_what, deadline, expected) => {
    expect(deadlineState(deadline)).toBe(expected);
  });
});

describe("a due duration", () => {
  const cases: [number, string, string][] = [
    [0, "1m", "1 мин"],
    [20_000, "1m", "1 мин"],
    [29 * M + 59_000, "30m", "30 мин"],
    [30 * M, "1h", "1 ч"],
    [-7_200_000, "2h", "2 ч"],
    [21_600_000, "6h", "6 ч"],
    [47 * H + 29 * M, "47h", "47 ч"],
    [47 * H + 30 * M, "2d", "2 д"],
    [259_200_000, "3d", "3 д"],
    [30 * 24 * H, "30d", "30 д"],
    // 84 hours: 3.5 days, halves up.
    [84 * H, "4d", "4 д"],
  ];
  it.each(cases)("%d ms: %s / %s", (ms, en, bg) => {
    expect(formatDueDuration(ms, "en")).toBe(en);
    expect(formatDueDuration(ms, "bg")).toBe(bg);
  });

  it("counts real time, not the wall clock, across the change to summer time", () => {
    // From 00:00 local on the night of 29 March 2026 to 00:00 the next night
    // the clocks show 24 hours but 23 have passed.
    const from = new Date("2026-03-29T00:00:00").getTime();
    const to = new Date("2026-03-30T00:00:00").getTime();
    expect(formatDueDuration(to - from, "en")).toBe("23h");
    expect(deadlineState(due(to - from))).toBe("ok");
  });
});

describe("the deadlines reply", () => {
  it("reads incidents in order, with the three entries where given", () => {
    const shown = { id: "INC-1", title: "Ransomware", detectedAt: "2026-03-01T08:00:00Z", severity: "CRITICAL", status: "OPEN" };
    const incidents = readIncidents({
      incidents: [
        {
          ...shown,
          deadlines: {
            earlyWarning: { msToDue: -H, filedAt: "2026-03-01T09:00:00Z" },
            notification: { msToDue: 5 * H, filedAt: null },
            finalReport: { msToDue: 20 * 24 * H },
            extra: { msToDue: 0 },
          },
        },
        "not an incident",
        { id: 7, title: "No deadlines" },
      ],
    });
    expect(incidents).toEqual([
      {
        ...shown,
        deadlines: {
          earlyWarning: { msToDue: -H, filed: true },
          notification: { msToDue: 5 * H, filed: false },
          finalReport: { msToDue: 20 * 24 * H, filed: false },
        },
      },
      { id: "7", title: "No deadlines", detectedAt: "", severity: "", status: "", deadlines: {} },
    ]);
    expect(hasUrgentDeadline(incidents)).toBe(true);
    expect(hasUrgentDeadline(incidents.slice(1))).toBe(false);
  });

  it("takes a list that is not a list as no incidents", () => {
    for (const reply of [{}, { incidents: {} }, { incidents: "x" }, [], null, "text"]) {
      expect(readIncidents(reply)).toEqual([]);
    }
  });

  it("counts a due time that is not a finite number as no due time, never as overdue", () => {
    const [incident] = readIncidents({
      incidents: [
        {
          id: "x",
          deadlines: {
            earlyWarning: { msToDue: "-5" },
            notification: { msToDue: Number.NaN },
            finalReport: { msToDue: -Infinity, filedAt: 0 },
          },
        },
      ],
    });
    for (const deadline of Object.values(incident.deadlines)) {
      expect(deadline).toEqual({ msToDue: null, filed: false });
      expect(deadlineState(deadline)).toBe("ok");
    }
    expect(hasUrgentDeadline([incident])).toBe(false);
  });
});

describe("the detection time", () => {
  it("is local time in the page's format for its language, either side of a clock change", () => {
    // 00:30 UTC is 02:30 in winter time; an hour later the clocks have jumped to 04:30.
    expect(detectedTimeText("2026-03-29T00:30:00Z", "en")).toBe("29 Mar 2026, 02:30");
    expect(detectedTimeText("2026-03-29T01:30:00Z", "bg")).toBe("29.03.2026 г., 04:30");
  });

  it("shows a dash for a time that does not parse", () => {
    for (const text of ["not-a-date", "", "  ", "2026-13-45T99:00:00Z"]) expect(detectedTimeText(text, "en")).toBe("—");
  });
});

describe("the incident link", () => {
  it("is the portal's admin page in the card's language, the id one encoded segment", () => {
    expect(incidentUrl("en", "INC 7/1")).toBe("https://www.orvexia-portal.example/admin/en/incidents/INC%207%2F1");
    expect(incidentUrl("bg", "INC-2041")).toBe("https://www.orvexia-portal.example/admin/bg/incidents/INC-2041");
  });
});

describe("one load of the deadlines", () => {
  const api = "https://www.orvexia-portal.example/api";

  it("asks for the device token's deadlines, signed", async () => {
    seedStorage({ activation_token: " dev 1 " });
    const fake = installFake({ portal: () => portalReply(200, { incidents: [{ id: "A" }] }) });
    expect(await loadIncidentDeadlines()).toMatchObject({ status: "ok", incidents: [{ id: "A" }] });
    expect(fake.callsOf("portal_http_get")).toEqual([{ url: `${api}/agent/dev%201/nis2-deadlines`, deviceId: "dev 1" }]);
  });

  it("falls back to the hardware id, and without any id fails without asking", async () => {
    const fake = installFake({ portal: () => portalReply(200, { incidents: [] }) });
    expect(await loadIncidentDeadlines()).toEqual({ status: "ok", incidents: [] });
    expect(fake.portalRequests[0].url).toBe(`${api}/agent/4c4c4544-0051-3510-8052-b4c04f4e3432/nis2-deadlines`);
    const none = installFake({ state: { hardwareId: "  " }, portal: () => portalReply(200, "{}") });
    expect(await loadIncidentDeadlines()).toEqual({ status: "error" });
    expect(none.portalRequests).toEqual([]);
  });

  it("makes one error of every failure", async () => {
    seedStorage({ activation_token: "dev-1" });
    const replies = [
      () => portalReply(404, { error: "not found" }),
      () => portalReply(500, ""),
      () => portalReply(200, "<html>"),
      () => portalReply(200, ""),
      (r: { url: string }) => {
        throw transportError("timeout", r.url);
      },
    ];
    for (const reply of replies) {
      installFake({ portal: reply });
      expect(await loadIncidentDeadlines()).toEqual({ status: "error" });
    }
  });
});
