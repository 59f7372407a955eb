import { afterEach, describe, expect, it, vi } from "vitest";
import { translatorFor } from "../../i18n/translate";
import type { SignalEvent } from "../../portal/liveSignals";
import { installFake } from "../../testing/render";
import { exportSignalsPdf, k_pdf_fallback_max_bytes, k_pdf_too_large_error } from "./exportSignalsPdf";
import {
  buildSignalsDocument,
  fitText,
  pdfFileName,
  rowDigestText,
  sha256Hex,
  type SignalsPdfRequest,
} from "./signalsPdfDocument";
import { readReportInputsDevice, signalsPdfRequest } from "./signalsPdfRequest";

// Room for a loaded machine: these render whole pages and lists.
vi.setConfig({ testTimeout: 30_000 });

const first: SignalEvent = {
  id: "a1",
  ts: 1714557600000,
  timestamp: "2024-05-01T10:00:00Z",
  level: 12,
  rule: "Failed  login\nfor admin",
  ruleId: "5710",
  ruleGroups: "authentication_failed",
  mitreLine: "T1110 Brute Force",
};
const second: SignalEvent = { id: "evt-3-Security event", ts: 1714561200000, timestamp: "not a time", level: 3, rule: "Security event" };

function rows(n: number): SignalEvent[] {
  return Array.from({ length: n }, (_, i) => ({
    id: `r${i}`,
    ts: 1714557600000 + i * 1000,
    timestamp: new Date(1714557600000 + i * 1000).toISOString(),
    level: i % 16,
    rule: `Rule ${i}`,
  }));
}

function request(list: SignalEvent[], overrides: Partial<Parameters<typeof signalsPdfRequest>[0]> = {}): SignalsPdfRequest {
  return signalsPdfRequest({
    rows: list,
    range: { from: "2024-05-01", to: "2024-05-07" },
    sort: "time_desc",
    severity: "all",
    language: "en",
    t: translatorFor("en"),
    now: Date.parse("2024-05-07T12:00:00Z"),
    exportRef: "ref-1",
    hostname: "WS-01",
    hardwareId: "hw-9",
    ...overrides,
  });
}

type Cell = { text: string; fillColor?: string; color?: string };
const content = (doc: Record<string, unknown>) => doc.content as Record<string, unknown>[];
const table = (doc: Record<string, unknown>) =>
  (content(doc).find((c) => "table" in c)!.table as { body: Cell[][]; widths: unknown[]; headerRows: number });
const texts = (doc: Record<string, unknown>) => JSON.stringify(doc.content);

describe("the row digest", () => {
  it("hashes the canonical lines of the rows: white space collapsed, an absent rule id empty", async () => {
    const text = rowDigestText([first, second]);
    expect(text).toBe(
      "a1\t1714557600000\t12\t2024-05-01T10:00:00Z\tFailed login for admin\t5710\n" +
        "evt-3-Security event\t1714561200000\t3\tnot a time\tSecurity event\t",
    );
    expect(await sha256Hex(text)).toBe("89cf53f6221c1bbe0be0d5e2cd35806d02f54013efbebe01f20a92cd5e7642fb");
    expect(await sha256Hex(rowDigestText([second, first]))).not.toBe(await sha256Hex(text));
  });
});

describe("the report's document", () => {
  it("lays out the title, meta, NIS2, provenance, digest caption, table and footer", () => {
    const doc = buildSignalsDocument(request([first, second], { severity: "high", sort: "risk_desc" }), "f".repeat(64));
    expect(doc).toMatchObject({ pageSize: "A4", pageMargins: [40, 44, 40, 52], defaultStyle: { font: "Roboto", fontSize: 8 } });
    const all = texts(doc);
    for (const line of [
      "Monitoring signals",
      "2 signals · 2024-05-01 – 2024-05-07",
      "Sort: Risk · highest level first",
      "Severity filter: High severity",
      "Accountability & NIS2 (monitoring)",
      "Device: WS-01 · hardwareId: hw-9",
      "Export reference: ref-1",
      `SHA-256 of included rows (canonical string): ${"f".repeat(64)}`,
    ]) {
      expect(all).toContain(line);
    }
    const { body, widths, headerRows } = table(doc);
    expect(widths).toEqual([72, 72, 20, "*", 44, "*"]);
    expect(headerRows).toBe(1);
    expect(body[0].map((c) => c.text)).toEqual(["When", "Severity", "Level", "Event", "Rule ID", "Context"]);
    expect(body[1].map((c) => c.text)).toEqual([
      "2024-05-01 10:00:00",
      "High severity",
      "12",
      "Failed login for admin",
      "5710",
      "authentication_failed · T1110 Brute Force",
    ]);
    expect(body[1][1].fillColor).toBe("#b91c1c");
    expect(body[2].map((c) => c.text)).toEqual(["not a time", "Informational", "3", "Security event", "—", "—"]);
    // Zebra on the second, fourth … body row only.
    expect(body[1][0].fillColor).toBeUndefined();
    expect(body[2][0].fillColor).toBe("#f8fafc");
    const footer = content(doc).at(-1) as Cell;
    expect(footer.text).toBe(translatorFor("en")("logs.pdfFooter"));
  });

  it("takes the first 1,200 of 1,500 rows and says so in the footer, the subtitle keeping 1,500", async () => {
    const list = rows(1500);
    const req = request(list);
    const doc = buildSignalsDocument(req, "0".repeat(64));
    expect(table(doc).body).toHaveLength(1 + 1200);
    expect(table(doc).body[1200][3].text).toBe("Rule 1199");
    expect(req.subtitle).toContain("1500 signals");
    expect((content(doc).at(-1) as Cell).text).toMatch(/ · PDF includes the first 1200 of 1500 rows\.$/);
  });

  it("fits cell texts: 100 characters show as 87 and an ellipsis", () => {
    expect(fitText("x".repeat(100), 88)).toBe(`${"x".repeat(87)}…`);
    expect(fitText("  a \n\t b  ", 88)).toBe("a b");
    expect(fitText("x".repeat(88), 88)).toBe("x".repeat(88));
  });

  it("names the file from the range and the filter", () => {
    expect(pdfFileName("signals-2024-05-01-2024-05-07-high")).toBe("signals-2024-05-01-2024-05-07-high.pdf");
    expect(pdfFileName(request([first], { range: { from: "", to: "" } }).filenameBase)).toBe("signals---all.pdf");
    expect(pdfFileName("a/b\\c  d:é")).toBe("a-b-c-d-.pdf");
    expect(pdfFileName("")).toBe("logs.pdf");
    expect(pdfFileName("x".repeat(100))).toBe(`${"x".repeat(80)}.pdf`);
  });

  it("keeps only the export reference when neither device call answers", async () => {
    const fake = installFake({
      overrides: {
        get_computer_hostname: () => {
          throw "no host";
        },
        get_hardware_id: () => {
          throw "no id";
        },
      },
    });
    const device = await readReportInputsDevice();
    expect(device).toEqual({ hostname: "", hardwareId: "" });
    expect(request([first], device).provenanceLines).toEqual(["Export reference: ref-1"]);
    expect(fake.callsOf("get_hardware_id")).toHaveLength(1);
    // One of the two is enough for the device line.
    expect(request([first], { hostname: "", hardwareId: "hw" }).provenanceLines[0]).toBe("Device: — · hardwareId: hw");
  });
});

describe("saving the report", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  const pdfOf = (size: number) => {
    const bytes = new Uint8Array(size);
    bytes.set(new TextEncoder().encode("%PDF-1.7\n"));
    return bytes;
  };

  it("builds nothing when the dialog is cancelled", async () => {
    const fake = installFake({ state: { saveDialogAnswer: null } });
    const render = vi.fn(async () => pdfOf(100));
    await exportSignalsPdf(request([first]), { render });
    expect(render).not.toHaveBeenCalled();
    expect(fake.state.files).toEqual({});
    expect(fake.calls.find((c) => c.name === "dialog|save")?.args).toEqual({
      defaultPath: "signals-2024-05-01-2024-05-07-all.pdf",
      filters: [{ name: "PDF", extensions: ["pdf"] }],
    });
  });

  it("writes through the framework's file write to the chosen path", async () => {
    const fake = installFake({ state: { saveDialogAnswer: "/home/u/report.pdf" } });
    await exportSignalsPdf(request([first]), { render: async () => pdfOf(64) });
    expect(fake.state.files["/home/u/report.pdf"]).toEqual(pdfOf(64));
    expect(fake.callsOf("save_logs_pdf")).toEqual([]);
  });

  it("falls back to the native save for a failed write up to exactly 1,400,000 bytes, not one byte more", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    // The test environment's own Base64 is slow for megabytes; Node's gives the same text.
    vi.stubGlobal("btoa", (binary: string) => Buffer.from(binary, "latin1").toString("base64"));
    const fake = installFake({
      state: { saveDialogAnswer: "/r.pdf", fileWriteError: "Permission denied (os error 13)" },
      overrides: {
        save_logs_pdf: (a, f) => {
          f.state.files[a.path as string] = new Uint8Array(Buffer.from(a.contentsB64 as string, "base64"));
          return null;
        },
      },
    });
    await exportSignalsPdf(request([first]), { render: async () => pdfOf(k_pdf_fallback_max_bytes) });
    // Compared as buffers: an element-wise comparison of 1.4 million bytes takes minutes.
    expect(Buffer.compare(fake.state.files["/r.pdf"], pdfOf(k_pdf_fallback_max_bytes))).toBe(0);
    expect(fake.callsOf("save_logs_pdf")).toHaveLength(1);
    expect(warn.mock.calls.map((c) => c[0])).toEqual([
      "[logs-pdf] plugin-fs writeFile failed",
      "[logs-pdf] attempting IPC base64 fallback",
    ]);

    delete fake.state.files["/r.pdf"];
    await expect(
      exportSignalsPdf(request([first]), { render: async () => pdfOf(k_pdf_fallback_max_bytes + 1) }),
    ).rejects.toThrow(k_pdf_too_large_error);
    expect(fake.callsOf("save_logs_pdf")).toHaveLength(1);
    expect(fake.state.files).toEqual({});
    // Megabytes of Base64 twice over: slow on a loaded machine.
  }, 120_000);

  it("fails when the native save refuses too", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    installFake({
      state: { saveDialogAnswer: "/r.pdf", fileWriteError: "denied" },
      overrides: {
        save_logs_pdf: () => {
          throw "Read-only file system (os error 30)";
        },
      },
    });
    await expect(exportSignalsPdf(request([first]), { render: async () => pdfOf(10) })).rejects.toBe(
      "Read-only file system (os error 30)",
    );
  });

  // The digest is of what the report holds: the first 1,200 rows in the order
  // shown, neither every row nor the rows in another order.
  it("writes into the document the digest of exactly the rows it includes, in display order", async () => {
    installFake({ state: { saveDialogAnswer: "/r.pdf" } });
    const shown = rows(1500).reverse();
    let caption = "";
    await exportSignalsPdf(request(shown), {
      render: async (doc) => {
        caption = JSON.stringify(doc.content).match(/SHA-256 of included rows \(canonical string\): ([0-9a-f]{64})/)![1];
        return new Uint8Array([37, 80, 68, 70]);
      },
    });
    expect(caption).toBe(await sha256Hex(rowDigestText(shown.slice(0, 1200))));
    expect(caption).not.toBe(await sha256Hex(rowDigestText(shown)));
    expect(caption).not.toBe(await sha256Hex(rowDigestText(rows(1500).slice(0, 1200))));
  });

  it("does nothing for an empty list", async () => {
    const fake = installFake({ state: { saveDialogAnswer: "/r.pdf" } });
    await exportSignalsPdf(request([]));
    expect(fake.calls).toEqual([]);
  });
});
