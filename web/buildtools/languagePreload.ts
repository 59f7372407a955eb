// Writes into the built start page a short script that, as the page is parsed,
// asks for the translation table of the stored language (a module preload), so
// that the table comes in beside the main script instead of after it has run:
// each table is a chunk of its own, and which one a start needs is known only
// from the web view's storage. The agent's policy admits the script by its
// hash, which the asset table takes from the built page.
import type { OutputChunk } from "rollup";
import type { Plugin } from "vite";
import { k_default_language, k_language_key } from "../src/settings/languageKey";
import { k_start_tables, tableChunk } from "./startLanguages";

export function languagePreload(): Plugin {
  let root = ".";
  return {
    name: "orvexia-language-preload",
    apply: "build",
    configResolved(config) {
      root = config.root;
    },
    transformIndexHtml: {
      order: "post",
      handler(html, ctx) {
        const chunks = Object.values(ctx.bundle ?? {}).filter((o): o is OutputChunk => o.type === "chunk");
        const urls = Object.fromEntries(
          Object.entries(k_start_tables).map(([language, { module }]) => {
            const chunk = tableChunk(chunks, root, module);
            if (!chunk) throw new Error(`no chunk holds the table ${module}`);
            return [language, `/${chunk.fileName}`];
          }),
        );
        // As the settings read it: a stored value that is not a language, or a
        // storage that throws, is the default language.
        const script =
          `(()=>{const t=${JSON.stringify(urls)};let l=${JSON.stringify(k_default_language)};` +
          `try{const s=localStorage.getItem(${JSON.stringify(k_language_key)});if(Object.hasOwn(t,s))l=s}catch{}` +
          `const k=document.createElement("link");k.rel="modulepreload";k.href=t[l];document.head.append(k)})()`;
        const entry = html.indexOf("<script type=\"module\"");
        if (entry < 0) throw new Error("the start page has no module script");
        return `${html.slice(0, entry)}<script>${script}</script>\n    ${html.slice(entry)}`;
      },
    },
  };
}
