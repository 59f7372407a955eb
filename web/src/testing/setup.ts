// Common set-up of the page's unit tests (vite.config.ts: test.setupFiles).
import { cleanup, configure } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";
import { loadLanguage } from "../i18n/translate";
import { installMatchMedia, resetMatchMedia } from "./matchMedia";

// Dates, ranges and month counts are tested in the users' own time zone; the
// npm test script sets it, since Node reads TZ at start.
const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
if (zone !== "Europe/Sofia") {
  throw new Error(`the page's tests run with TZ=Europe/Sofia (this run: ${zone}); use npm test`);
}

// The page fetches a language's table before it first shows the language; the
// tests have both from the start.
await loadLanguage("bg");
await loadLanguage("en");

// A page of the shell, the terms dialog and the activation screen are fetched
// when first shown; on a machine busy with native builds that first fetch can
// take seconds, past the library's 1 s wait for what is to appear.
configure({ asyncUtilTimeout: 10_000 });

// React's act() environment, for the state updates that fake timers release.
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

beforeEach(() => {
  installMatchMedia();
});

afterEach(() => {
  cleanup();
  // Before the storage is cleared: a test may have broken it.
  vi.restoreAllMocks();
  vi.useRealTimers();
  resetMatchMedia();
  window.localStorage.clear();
  window.sessionStorage.clear();
  delete (window as { __orvexia?: unknown }).__orvexia;
  document.body.className = "";
  document.documentElement.removeAttribute("lang");
});
