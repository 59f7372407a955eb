import { handbookBg } from "./handbookBg";
import { handbookEn } from "./handbookEn";
import type { HandbookBundle } from "./handbookTypes";

// Bulgarian is the page's default language: every stored value other than
// "en" (including an unknown or damaged one) reads the Bulgarian handbook.
export function handbookBundleFor(language: string): HandbookBundle {
  return language === "en" ? handbookEn : handbookBg;
}
