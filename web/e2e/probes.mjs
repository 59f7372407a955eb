// Page-side probes shared by the two engines' runs (each a function body that
// WebDriver and Playwright can both run).

// Whether the start page's inline splash style is in force: a fresh element with
// the spinner's class takes its animation from that style element only.
export const splashStyleProbe = `
  const probe = document.createElement("div");
  probe.className = "orvexia-splash__spinner";
  document.body.appendChild(probe);
  const style = getComputedStyle(probe);
  const result = { name: style.animationName, duration: style.animationDuration, width: style.width };
  probe.remove();
  return result;
`;

// What the page shows once its root has rendered: the terms dialog on a first
// start, else the title bar over the activation screen or the shell.
export const pageStateProbe = `
  const root = document.getElementById("root");
  const splash = document.getElementById("orvexia-splash");
  const dialog = document.querySelector("[role=dialog]");
  const shell = document.querySelector(".orvexia-app-shell");
  return {
    rendered: !!root && root.childElementCount > 0,
    terms: !!dialog,
    titleBar: !!document.querySelector("[data-testid=title-bar]"),
    activation: !!document.querySelector("[data-testid=activation-screen]"),
    layout: shell ? shell.getAttribute("data-layout") : null,
    splash: splash ? splash.className : null,
    lang: document.documentElement.lang,
    rootClass: document.documentElement.className,
    bodyClass: document.body.className,
    heading: ((dialog || document).querySelector("h1, h2") || {}).textContent || null,
    text: root ? root.innerText : "",
  };
`;

// Every style, stylesheet and image of the document that did not load or apply
// (what a refusal under the policy leaves behind).
export const unloadedResourcesProbe = `
  const problems = [];
  for (const style of document.querySelectorAll("style")) {
    if (!style.sheet || style.sheet.cssRules.length === 0) problems.push("inline style not applied");
  }
  for (const link of document.querySelectorAll("link[rel=stylesheet]")) {
    try {
      if (!link.sheet || link.sheet.cssRules.length === 0) problems.push("stylesheet " + link.href);
    } catch (e) {
      problems.push("stylesheet " + link.href + ": " + e);
    }
  }
  for (const image of document.images) {
    if (!image.complete || image.naturalWidth === 0) problems.push("image " + image.src);
  }
  return problems;
`;

// Records the policy's refusals from now on; read them with violationsProbe.
export const watchViolations = `
  window.__orvexiaE2eViolations = [];
  document.addEventListener("securitypolicyviolation", (e) =>
    window.__orvexiaE2eViolations.push(e.violatedDirective + " " + e.blockedURI));
`;
export const violationsProbe = `return window.__orvexiaE2eViolations;`;

export const refusedMessages = (lines) => lines.filter((l) => /Refused to/i.test(l));

// The Signals range panel: every control whose shown width is less than it
// needs for its whole text, and the panel's and the filter row's heights. A
// control's need is its width at "auto", which the engine derives from its
// text, the date format of its locale or its longest choice: a clipped date or
// choice leaves scrollWidth equal to clientWidth in both engines, so that
// alone would not tell.
export const signalFiltersProbe = `
  const row = document.querySelector("[data-screen=logs] input[type=date]")?.closest("label")?.parentElement;
  if (!row) return null;
  const panel = row.parentElement;
  // Read before any control is touched: measuring lays the panel out again.
  const heights = Math.round(panel.getBoundingClientRect().height) + "/" + Math.round(row.getBoundingClientRect().height);
  const clipped = [];
  for (const el of panel.querySelectorAll("input, select, button, legend, label > span:first-child, div > span:first-child")) {
    const shown = el.getBoundingClientRect().width;
    const saved = el.style.cssText;
    el.style.width = "auto";
    el.style.minWidth = "0";
    el.style.maxWidth = "none";
    const needed = el.getBoundingClientRect().width;
    el.style.cssText = saved;
    const lines = Math.round(el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight));
    const name = el.tagName.toLowerCase() + (el.type === "date" ? "[date]" : "") + " " + (el.tagName === "SELECT" ? el.selectedOptions[0]?.text : el.textContent.trim());
    if (needed > shown + 0.5 || el.scrollWidth > el.clientWidth) clipped.push(name + ": " + Math.round(shown) + " of " + Math.round(needed) + " px");
    else if (el.getBoundingClientRect().right > panel.getBoundingClientRect().right + 0.5) clipped.push(name + ": past the panel's edge");
    else if (/^(legend|span)$/i.test(el.tagName) && lines > 1) clipped.push(name + ": " + lines + " lines");
  }
  return {
    width: Math.round(panel.getBoundingClientRect().width),
    clipped,
    heights,
  };
`;
