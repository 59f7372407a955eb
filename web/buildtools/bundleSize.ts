// Prints, after a production build, what the start page loads before anything
// else (its module script, the chunks it preloads, its stylesheets) gzip-compressed,
// against the page's budget, and every other chunk as loaded on demand. A first
// load over the budget fails the build.
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import type { Plugin } from "vite";

export const k_budget_bytes = 120 * 1024;

function initialAssets(html: string): string[] {
  const refs = new Set<string>();
  for (const m of html.matchAll(/<script[^>]*\bsrc="([^"]+)"/g)) refs.add(m[1]);
  for (const m of html.matchAll(/<link[^>]*\brel="(?:stylesheet|modulepreload)"[^>]*\bhref="([^"]+)"/g)) refs.add(m[1]);
  for (const m of html.matchAll(/<link[^>]*\bhref="([^"]+)"[^>]*\brel="(?:stylesheet|modulepreload)"/g)) refs.add(m[1]);
  return [...refs].filter((r) => r.startsWith("/assets/"));
}

const kb = (n: number) => `${(n / 1024).toFixed(1)} KB`;

export function bundleSizeReport(): Plugin {
  let outDir = "dist";
  return {
    name: "orvexia-bundle-size",
    apply: "build",
    configResolved(config) {
      outDir = path.resolve(config.root, config.build.outDir);
    },
    closeBundle() {
      const html = fs.readFileSync(path.join(outDir, "index.html"), "utf8");
      const initial = initialAssets(html);
      const gz = (rel: string) => zlib.gzipSync(fs.readFileSync(path.join(outDir, rel)), { level: 9 }).length;
      let total = 0;
      const lines = initial.map((rel) => {
        const size = gz(rel);
        total += size;
        return `  ${rel}  ${kb(size)} gzip`;
      });
      const lazy = fs
        .readdirSync(path.join(outDir, "assets"))
        .map((f) => `/assets/${f}`)
        .filter((rel) => !initial.includes(rel) && /\.(js|css)$/.test(rel))
        .map((rel) => `  ${rel}  ${kb(gz(rel))} gzip (on demand)`);
      const within = total <= k_budget_bytes;
      console.log(
        [
          `[page] initial JS+CSS ${kb(total)} gzip, ${within ? "within" : "OVER"} the ${kb(k_budget_bytes)} budget`,
          ...lines,
          ...lazy,
        ].join("\n"),
      );
      if (!within) {
        this.error(`the first load is ${kb(total)} gzip, over its budget of ${kb(k_budget_bytes)}: load more of it on demand`);
      }
    },
  };
}
