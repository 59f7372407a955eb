// Which CSS animations the page's own stylesheet gives the elements of a
// rendered tree, the way a browser's cascade would: the stylesheet is compiled
// by Tailwind for exactly the classes in the document, and its rules are
// matched against each element. jsdom computes no animations itself, so this
// is how a unit test sees an endless animation that would keep the web view
// drawing every frame.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { compile } from "tailwindcss";

const k_web_dir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const k_stylesheet = path.join(k_web_dir, "src/index.css");

export type MotionPreference = "no-preference" | "reduce";

export interface RunningAnimation {
  element: Element;
  name: string;
  // Infinity for an endless animation.
  iterations: number;
}

interface Rule {
  selector: string;
  conditions: string[];
  layered: boolean;
  order: number;
  declarations: [string, string][];
}

let compiler: Promise<{ build(candidates: string[]): string }> | undefined;

function pageCompiler() {
  compiler ??= compile(fs.readFileSync(k_stylesheet, "utf8"), {
    base: path.dirname(k_stylesheet),
    loadStylesheet: async (id, base) => {
      const file =
        id === "tailwindcss"
          ? path.join(k_web_dir, "node_modules/tailwindcss/index.css")
          : id.startsWith(".")
            ? path.resolve(base, id)
            : path.join(k_web_dir, "node_modules", id);
      return { path: file, base: path.dirname(file), content: fs.readFileSync(file, "utf8") };
    },
  });
  return compiler;
}

// The compiled stylesheet as flat rules, each with the at-rules around it.
// Keyframes, font faces and property definitions hold no selectors and are
// skipped whole.
function parseRules(css: string): Rule[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, "");
  const rules: Rule[] = [];
  const stack: { prelude: string; declarations: [string, string][] }[] = [];
  let buffer = "";
  let skipDepth = 0;
  for (const ch of text) {
    if (ch === "{") {
      const prelude = buffer.trim();
      buffer = "";
      if (skipDepth > 0 || /^@(keyframes|font-face|property)\b/.test(prelude)) skipDepth++;
      else stack.push({ prelude, declarations: [] });
    } else if (ch === "}") {
      buffer = "";
      if (skipDepth > 0) {
        skipDepth--;
        continue;
      }
      const block = stack.pop();
      if (!block || block.prelude.startsWith("@") || block.declarations.length === 0) continue;
      const outer = stack.map((b) => b.prelude);
      rules.push({
        selector: block.prelude,
        conditions: outer.filter((p) => p.startsWith("@media") || p.startsWith("@supports")),
        layered: outer.some((p) => p.startsWith("@layer")),
        order: rules.length,
        declarations: block.declarations,
      });
    } else if (ch === ";") {
      const declaration = buffer.trim();
      buffer = "";
      const colon = declaration.indexOf(":");
      if (skipDepth === 0 && stack.length > 0 && colon > 0) {
        stack[stack.length - 1].declarations.push([declaration.slice(0, colon).trim(), declaration.slice(colon + 1).trim()]);
      }
    } else {
      buffer += ch;
    }
  }
  return rules;
}

// A media condition as the idle window meets it: the given motion preference, a
// screen (not print), no pointer hovering; any other feature (widths) counts as
// met, so that no layout hides an animation from the check.
function conditionHolds(condition: string, preference: MotionPreference): boolean {
  if (!condition.startsWith("@media")) return true;
  if (/\bprint\b/.test(condition)) return false;
  if (/hover\s*:\s*hover/.test(condition)) return false;
  const motion = /prefers-reduced-motion\s*:\s*([a-z-]+)/.exec(condition);
  if (motion) return motion[1] === preference;
  return true;
}

// The selector's branches that can match an element at rest: a state the user
// has to bring about (hover, focus, press) does not; a pseudo-element is drawn
// with its element, so it counts as that element.
function restingSelectors(selector: string): string[] {
  return selector
    .split(/,(?![^(]*\))/)
    .map((s) => s.trim())
    .filter((s) => !/:(hover|focus|focus-visible|focus-within|active)\b/.test(s))
    .map((s) => s.replace(/::?(before|after|backdrop|placeholder|marker)\b/g, ""));
}

function matches(element: Element, selector: string): boolean {
  return restingSelectors(selector).some((s) => {
    try {
      return s !== "" && element.matches(s);
    } catch {
      return false;
    }
  });
}

function resolveVars(value: string, vars: Map<string, string>, depth = 0): string {
  if (depth > 8) return value;
  const resolved = value.replace(/var\((--[\w-]+)(?:\s*,\s*([^)]*))?\)/g, (_m, name: string, fallback?: string) => {
    return vars.get(name) ?? fallback ?? "";
  });
  return resolved === value ? value : resolveVars(resolved, vars, depth + 1);
}

const k_time = /^-?[\d.]+m?s$/;
const k_keywords = new Set([
  "none", "linear", "ease", "ease-in", "ease-out", "ease-in-out", "step-start", "step-end",
  "normal", "reverse", "alternate", "alternate-reverse", "forwards", "backwards", "both",
  "running", "paused", "infinite", "initial", "inherit", "unset",
]);

// Name and iteration count of the first animation of an `animation` value.
function readShorthand(value: string): { name: string; iterations: number } {
  const first = value.split(/,(?![^(]*\))/)[0].replace(/[a-z-]+\([^)]*\)/g, " ").trim();
  let name = "none";
  let iterations = 1;
  for (const token of first.split(/\s+/)) {
    if (token === "infinite") iterations = Infinity;
    else if (/^[\d.]+$/.test(token)) iterations = Number(token);
    else if (!k_time.test(token) && !k_keywords.has(token)) name = token;
  }
  return { name, iterations };
}

// The animations the page's stylesheet runs on `root` and everything in it,
// under the given motion preference.
export async function runningAnimations(
  root: Element = document.body,
  preference: MotionPreference = "no-preference",
): Promise<RunningAnimation[]> {
  const elements = [root, ...root.querySelectorAll("*")];
  const candidates = new Set<string>();
  for (const element of elements) for (const name of element.classList) candidates.add(name);
  const rules = parseRules((await pageCompiler()).build([...candidates]));
  const vars = new Map<string, string>();
  for (const rule of rules) for (const [name, value] of rule.declarations) if (name.startsWith("--")) vars.set(name, value);

  const animated = rules
    .filter((r) => r.conditions.every((c) => conditionHolds(c, preference)))
    .filter((r) => r.declarations.some(([name]) => name.startsWith("animation")))
    // Unlayered rules win over the layered utilities, then the later one.
    .sort((a, b) => Number(a.layered === false) - Number(b.layered === false) || a.order - b.order);
  const running: RunningAnimation[] = [];
  for (const element of elements) {
    let name = "none";
    let iterations = 1;
    for (const rule of animated) {
      if (!matches(element, rule.selector)) continue;
      for (const [property, raw] of rule.declarations) {
        const value = resolveVars(raw, vars);
        if (property === "animation") ({ name, iterations } = readShorthand(value));
        else if (property === "animation-name") name = value.split(",")[0].trim();
        else if (property === "animation-iteration-count") {
          const count = value.split(",")[0].trim();
          iterations = count === "infinite" ? Infinity : Number(count);
        }
      }
    }
    if (name !== "none" && name !== "") running.push({ element, name, iterations });
  }
  return running;
}

// An element as a test failure names it.
export function describeElement(element: Element): string {
  const id = element.getAttribute("data-testid") ?? element.getAttribute("data-mark");
  return `<${element.tagName.toLowerCase()}${id ? ` ${id}` : ""} class="${element.getAttribute("class") ?? ""}">`;
}
