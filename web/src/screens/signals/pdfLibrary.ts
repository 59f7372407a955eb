// The PDF library and its Roboto fonts: two large chunks of their own, fetched
// only when the first report is made and kept for the page's life. A failed
// load is tried again at the next report.
import type { PdfDocument } from "./signalsPdfDocument";

interface PdfMake {
  createPdf(definition: PdfDocument): { getBuffer(): Promise<Uint8Array> };
  addVirtualFileSystem(vfs: Record<string, string>): void;
}

// The chunks are CommonJS bundles; depending on the interop the library sits
// on the namespace, its default, or the default's default.
function pick<T>(mod: unknown, has: (candidate: Record<string, unknown>) => boolean): T {
  let candidate = mod as Record<string, unknown> | undefined;
  for (let i = 0; i < 3 && candidate; i++) {
    if (has(candidate)) return candidate as T;
    candidate = candidate.default as Record<string, unknown> | undefined;
  }
  throw new Error("PDF library: unexpected module shape");
}

let loading: Promise<PdfMake> | null = null;

export function loadPdfLibrary(): Promise<PdfMake> {
  if (!loading) {
    loading = (async () => {
      const [lib, fonts] = await Promise.all([import("pdfmake/build/pdfmake"), import("pdfmake/build/vfs_fonts")]);
      const pdfMake = pick<PdfMake>(lib, (c) => typeof c.createPdf === "function");
      const vfs = pick<Record<string, string>>(fonts, (c) => typeof c["Roboto-Regular.ttf"] === "string");
      // A module namespace has no prototype and carries a "default" beside the
      // font files, and the library takes every key it is given as a file:
      // hand it a plain object of the files alone.
      pdfMake.addVirtualFileSystem(Object.fromEntries(Object.entries(vfs).filter(([, v]) => typeof v === "string")));
      return pdfMake;
    })();
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}

// The document's bytes.
export async function renderPdf(definition: PdfDocument): Promise<Uint8Array> {
  const pdfMake = await loadPdfLibrary();
  const buffer = await pdfMake.createPdf(definition).getBuffer();
  return new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength);
}
