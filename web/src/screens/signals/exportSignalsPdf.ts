// Making the signals report: the save dialog first (a cancel builds nothing),
// then the document, written with the framework's file write; when that write
// fails and the document is small enough, the native save command takes it as
// Base64 instead.
import { bytesToBase64, dialog, fs, invoke } from "../../native";
import { renderPdf } from "./pdfLibrary";
import {
  buildSignalsDocument,
  includedRows,
  pdfFileName,
  rowDigestText,
  sha256Hex,
  type PdfDocument,
  type SignalsPdfRequest,
} from "./signalsPdfDocument";

export const k_pdf_fallback_max_bytes = 1_400_000;

export const k_pdf_too_large_error =
  "PDF save failed (file system plugin). The export is too large for the legacy save path; check fs permissions or pick another folder.";

// Two animation frames and a zero-delay timer: the browser has painted what
// the page set before.
export function repaint(): Promise<void> {
  return new Promise((resolve) =>
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0))),
  );
}

export interface ExportDeps {
  render?: (definition: PdfDocument) => Promise<Uint8Array>;
}

// Writes the bytes where the user chose; the fallback for a failed write.
export async function savePdfBytes(path: string, bytes: Uint8Array): Promise<void> {
  try {
    await fs.writeFile(path, bytes);
    return;
  } catch (e) {
    console.warn("[logs-pdf] plugin-fs writeFile failed", e);
  }
  if (bytes.length > k_pdf_fallback_max_bytes) throw new Error(k_pdf_too_large_error);
  console.warn("[logs-pdf] attempting IPC base64 fallback");
  await invoke("save_logs_pdf", { path, contentsB64: bytesToBase64(bytes) });
}

// Resolves once the file is written, when the dialog is cancelled, or at once
// for an empty list; rejects on any failure.
export async function exportSignalsPdf(request: SignalsPdfRequest, deps: ExportDeps = {}): Promise<void> {
  if (request.rows.length === 0) return;
  const name = pdfFileName(request.filenameBase);
  const path = await dialog.save({ defaultPath: name, filters: [{ name: "PDF", extensions: ["pdf"] }] });
  if (path === null || path === undefined) return;
  await repaint();
  const render = deps.render ?? renderPdf;
  const digest = await sha256Hex(rowDigestText(includedRows(request.rows)));
  const bytes = await render(buildSignalsDocument(request, digest));
  await savePdfBytes(path, bytes);
}
