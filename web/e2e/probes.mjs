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
