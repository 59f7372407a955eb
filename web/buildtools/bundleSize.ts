// Prints, after a production build, what each start of the page loads before it
// first draws, gzip-compressed, against the page's budget: the start page's own
// files (its module script, the chunks it preloads, its stylesheets) and the
// translation table of the stored language with whatever that table's chunk
// imports. Every other chunk is listed as loaded on demand. A start over the
// budget fails the build.
import zlib from "node:zlib";
import type { OutputAsset, OutputBundle, OutputChunk } from "rollup";
import type { Plugin } from "vite";
import { k_start_tables, tableChunk } from "./startLanguages";

export const k_budget_bytes = 120 * 1024;

const k_starts = Object.values(k_start_tables);

function initialAssets(html: string): string[] {
  const refs = new Set<string>();
  for (const m of html.matchAll(/<script[^>]*\bsrc="([^"]+)"/g)) refs.add(m[1]);
  for (const m of html.matchAll(/<link[^>]*\brel="(?:stylesheet|modulepreload)"[^>]*\bhref="([^"]+)"/g)) refs.add(m[1]);
  for (const m of html.matchAll(/<link[^>]*\bhref="([^"]+)"[^>]*\brel="(?:stylesheet|modulepreload)"/g)) refs.add(m[1]);
  return [...refs].filter((r) => r.startsWith("/assets/"));
}

const kb = (n: number) => `${(n / 1024).toFixed(1)} KB`;

export function bundleSizeReport(): Plugin {
  let root = ".";
  return {
    name: "orvexia-bundle-size",
    apply: "build",
    configResolved(config) {
      root = config.root;
    },
    writeBundle(_options, bundle: OutputBundle) {
      const outputs = Object.values(bundle);
      const byPath = new Map(outputs.map((o) => [`/${o.fileName}`, o]));
      const body = (o: OutputChunk | OutputAsset) => (o.type === "chunk" ? o.code : o.source);
      const gz = (rel: string) => {
        const output = byPath.get(rel);
        if (!output) this.error(`the start page names ${rel}, which the build did not write`);
        return zlib.gzipSync(body(output), { level: 9 }).length;
      };
      const html = bundle["index.html"];
      if (!html || html.type !== "asset") this.error("the build wrote no start page");
      const initial = initialAssets(String(html.source));

      // A chunk and, before it runs, every chunk it imports.
      const withImports = (chunk: OutputChunk, into: Set<string>) => {
        const rel = `/${chunk.fileName}`;
        if (into.has(rel)) return;
        into.add(rel);
        for (const file of chunk.imports) {
          const imported = bundle[file];
          if (imported?.type === "chunk") withImports(imported, into);
        }
      };
      const chunks = outputs.filter((o): o is OutputChunk => o.type === "chunk");
      const counted = new Set(initial);
      const starts = k_starts.map(({ name, module }) => {
        const chunk = tableChunk(chunks, root, module);
        if (!chunk) this.error(`no chunk holds the ${name} table (${module})`);
        const files = new Set(initial);
        withImports(chunk, files);
        for (const rel of files) counted.add(rel);
        const own = [...files].filter((rel) => !initial.includes(rel));
        const total = [...files].reduce((sum, rel) => sum + gz(rel), 0);
        return { name, total, own, within: total <= k_budget_bytes };
      });

      const lines = [
        ...starts.map(
          (s) => `[page] first load, ${s.name} start: ${kb(s.total)} gzip, ${s.within ? "within" : "OVER"} the ${kb(k_budget_bytes)} budget`,
        ),
        ...initial.map((rel) => `  ${rel}  ${kb(gz(rel))} gzip`),
        ...starts.flatMap((s) => s.own.map((rel) => `  ${rel}  ${kb(gz(rel))} gzip (${s.name} start)`)),
        ...[...byPath.keys()]
          .filter((rel) => !counted.has(rel) && /\.(js|css)$/.test(rel))
          .sort()
          .map((rel) => `  ${rel}  ${kb(gz(rel))} gzip (on demand)`),
      ];
      console.log(lines.join("\n"));
      const over = starts.filter((s) => !s.within);
      if (over.length > 0) {
        this.error(
          over.map((s) => `the ${s.name} start's first load is ${kb(s.total)} gzip, over its budget of ${kb(k_budget_bytes)}`).join("; ") +
            ": load more of it on demand",
        );
      }
    },
  };
}
