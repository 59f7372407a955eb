// The signals report as a document definition for the PDF library: built from
// the request alone, so what goes into the file is tested without the library.
import type { SignalEvent } from "../../portal/liveSignals";
import { severityBand, type SeverityBand } from "./signalRules";

export interface SignalsPdfLabels {
  when: string;
  riskType: string;
  level: string;
  signal: string;
  ruleId: string;
  context: string;
  footer: string;
  // With its {shown} and {total} placeholders in place.
  truncatedNote: string;
  nis2Heading: string;
  rowDigestCaption: string;
}

export interface SignalsPdfRequest {
  rows: readonly SignalEvent[];
  filenameBase: string;
  title: string;
  subtitle: string;
  metaLines: string[];
  nis2Lines: string[];
  provenanceLines: string[];
  exportRef: string;
  labels: SignalsPdfLabels;
  riskLabelForLevel: (level: number) => string;
}

export const k_pdf_max_rows = 1_200;

const k_accent = "#C45C26";
const bandColours: Record<SeverityBand, string> = {
  critical: "#7f1d1d",
  high: "#b91c1c",
  medium: "#c2410c",
  low: "#475569",
  info: "#52525b",
};

// Runs of white space as one space, trimmed; longer than `limit` → the first
// limit − 1 characters and "…".
export function fitText(text: string, limit: number): string {
  const flat = text.replace(/\s+/g, " ").trim();
  return flat.length > limit ? `${flat.slice(0, limit - 1)}…` : flat;
}

export function pdfFileName(base: string): string {
  const safe = base.replace(/[^A-Za-z0-9._-]+/g, "-").slice(0, 80);
  return `${safe === "" ? "logs" : safe}.pdf`;
}

export function includedRows(rows: readonly SignalEvent[]): readonly SignalEvent[] {
  return rows.length > k_pdf_max_rows ? rows.slice(0, k_pdf_max_rows) : rows;
}

// One line per row: id, ts, level, timestamp, rule (white space collapsed),
// rule id; tab-separated, lines joined by a line feed.
export function rowDigestText(rows: readonly SignalEvent[]): string {
  return rows
    .map((r) => [r.id, String(r.ts), String(r.level), r.timestamp, r.rule.replace(/\s+/g, " ").trim(), r.ruleId ?? ""].join("\t"))
    .join("\n");
}

export async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");
}

export function footerText(labels: SignalsPdfLabels, shown: number, total: number): string {
  if (shown >= total) return labels.footer;
  const note = labels.truncatedNote.replace("{shown}", () => String(shown)).replace("{total}", () => String(total));
  return `${labels.footer} · ${note}`;
}

// The document definition (pdfmake's format) of the report.
export type PdfDocument = Record<string, unknown>;

function block(lines: readonly string[], style: Record<string, unknown>, gapBelowEach: number, gapBelowBlock: number) {
  return {
    stack: lines.map((text) => ({ text, margin: [0, 0, 0, gapBelowEach] })),
    ...style,
    margin: [0, 0, 0, gapBelowBlock],
  };
}

function whenCell(timestamp: string): string {
  return fitText(timestamp.replace("T", " ").slice(0, 19), 22);
}

function contextCell(row: SignalEvent): string {
  const parts = [row.ruleGroups, row.mitreLine].filter((p): p is string => p !== undefined && p !== "");
  return parts.length === 0 ? "—" : fitText(parts.join(" · "), 130);
}

export function buildSignalsDocument(request: SignalsPdfRequest, digestHex: string): PdfDocument {
  const rows = includedRows(request.rows);
  const { labels } = request;
  const header = [labels.when, labels.riskType, labels.level, labels.signal, labels.ruleId, labels.context].map((text) => ({
    text,
    bold: true,
    fontSize: 7.5,
    color: "#ffffff",
    fillColor: k_accent,
  }));
  const body = rows.map((row, i) => {
    const fill = i % 2 === 1 ? { fillColor: "#f8fafc" } : {};
    return [
      { text: whenCell(row.timestamp), ...fill },
      {
        text: request.riskLabelForLevel(row.level),
        color: "#ffffff",
        bold: true,
        fontSize: 7,
        fillColor: bandColours[severityBand(row.level).band],
        margin: [2, 2, 2, 2],
      },
      { text: String(row.level), alignment: "center", bold: true, ...fill },
      { text: fitText(row.rule, 88), ...fill },
      { text: row.ruleId !== undefined ? fitText(row.ruleId, 18) : "—", fontSize: 7, ...fill },
      { text: contextCell(row), fontSize: 7, color: "#334155", ...fill },
    ];
  });

  const content: unknown[] = [
    { canvas: [{ type: "rect", x: 0, y: 0, w: 515, h: 3, color: k_accent }], margin: [0, 0, 0, 10] },
    { text: request.title, fontSize: 15, bold: true, margin: [0, 0, 0, 4] },
    { text: request.subtitle, fontSize: 9.5, bold: true, color: "#334155", margin: [0, 0, 0, 6] },
  ];
  if (request.metaLines.length > 0) content.push(block(request.metaLines, { fontSize: 8, color: "#64748b" }, 2, 8));
  content.push({ text: labels.nis2Heading, fontSize: 9, bold: true, color: "#0f172a", margin: [0, 6, 0, 2] });
  if (request.nis2Lines.length > 0) content.push(block(request.nis2Lines, { fontSize: 8, color: "#334155" }, 3, 8));
  if (request.provenanceLines.length > 0) {
    content.push(block(request.provenanceLines, { fontSize: 8, color: "#475569" }, 2, 8));
  }
  content.push({ text: `${labels.rowDigestCaption} ${digestHex}`, fontSize: 7, color: "#64748b", margin: [0, 0, 0, 10] });
  content.push({
    table: { headerRows: 1, dontBreakRows: false, widths: [72, 72, 20, "*", 44, "*"], body: [header, ...body] },
    layout: {
      hLineWidth: () => 0.5,
      vLineWidth: () => 0,
      hLineColor: () => "#e2e8f0",
    },
  });
  content.push({
    text: footerText(labels, rows.length, request.rows.length),
    fontSize: 7,
    color: "#94a3b8",
    margin: [0, 12, 0, 0],
  });

  return {
    pageSize: "A4",
    pageMargins: [40, 44, 40, 52],
    defaultStyle: { font: "Roboto", fontSize: 8, color: "#0f172a" },
    info: { title: request.title },
    content,
  };
}
