// The built-in NIS2 handbook: static guidance that ships with the page and
// works offline, in the page's language, printable (or saved as a PDF) through
// the web view's print dialog. In print only the handbook itself appears: the
// toolbar and the shell around it are left out (index.css).
import { ArrowLeft, ExternalLink, Printer } from "lucide-react";
import type { MouseEvent } from "react";
import { portalDashboardUrl } from "../../portal/endpoints";
import { openExternalUrl } from "../../portal/externalUrl";
import { useSettings } from "../../settings/SettingsProvider";
import type { PageId } from "../../shell/pages";
import { ActionButton, k_focus_ring } from "../../ui";
import { handbookBundleFor } from "./handbookBundle";
import { handbookChapterAnchor, type HandbookChapter } from "./handbookTypes";

export const k_print_root_id = "nis2-print-root";
export const k_handbook_portal_target = "compliance?tab=resources#nis2-handbook";

// The line under a chapter's title naming the Article 21 measures it supports;
// null when it names none.
export function relatedMeasuresLine(chapter: HandbookChapter, label: string): string | null {
  const numbers = chapter.relatedMeasureNumbers ?? [];
  return numbers.length === 0 ? null : `${label} ${numbers.join(", ")}`;
}

const prefersReducedMotion = () =>
  typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;

// A contents link moves to its chapter inside the shell's scrolling area and
// hands it the keyboard focus, without touching the window's address (the
// link keeps its href for what assistive technology announces).
function jumpToChapter(event: MouseEvent<HTMLAnchorElement>, anchor: string) {
  const target = document.getElementById(anchor);
  if (!target) return;
  event.preventDefault();
  target.scrollIntoView({ behavior: prefersReducedMotion() ? "auto" : "smooth", block: "start" });
  target.focus({ preventScroll: true });
}

export function HandbookPage({ navigate }: { navigate: (page: PageId) => void }) {
  const { language, t } = useSettings();
  const bundle = handbookBundleFor(language);

  // The themed colours outrank a print: class by their order; the print forms
  // below are marked important so that the printed handbook stays black on white.
  const panel = "light:border-zinc-200 light:bg-white light:text-zinc-800 light:shadow-zinc-900/[0.06] dark:border-zinc-800/80 dark:bg-zinc-950/80 dark:text-zinc-200 dark:shadow-black/40";
  const heading = "light:text-zinc-950 dark:text-zinc-50";
  const muted = "light:text-zinc-600 dark:text-zinc-400";
  const rule = "light:border-zinc-200 dark:border-zinc-800";
  const accentText = "light:text-orvexia-accent-deep dark:text-orvexia-accent-soft";
  const link = `${accentText} rounded underline-offset-4 hover:underline ${k_focus_ring}`;

  return (
    <section data-screen="handbook" aria-labelledby="handbook-title" className="flex flex-col gap-5 print:block">
      <div className="flex flex-wrap items-center gap-2 print:hidden" data-testid="handbook-toolbar">
        <ActionButton icon={ArrowLeft} onClick={() => navigate("dashboard")}>
          {t("handbook.backToDashboard")}
        </ActionButton>
        <ActionButton
          icon={ExternalLink}
          onClick={() => void openExternalUrl(portalDashboardUrl(language, k_handbook_portal_target))}
        >
          {t("handbook.openInPortal")}
        </ActionButton>
        <ActionButton icon={Printer} className="ml-auto" onClick={() => window.print()}>
          {t("handbook.printPdf")}
        </ActionButton>
      </div>

      <article
        id={k_print_root_id}
        className={`rounded-2xl border px-5 py-7 shadow-xl sm:px-8 sm:py-9 lg:px-12 ${panel} print:rounded-none print:border-0 print:bg-white print:p-0 print:text-black! print:shadow-none`}
      >
        <header className={`border-b pb-6 ${rule} print:border-black!`}>
          <img
            src="/OrvexiaLogo.svg"
            alt=""
            width={160}
            height={48}
            className="h-10 w-auto print:h-14"
          />
          <p className={`mt-5 text-xs font-semibold uppercase tracking-[0.2em] text-orvexia-accent`}>
            Velmora Security · Kestrano
          </p>
          <h1
            id="handbook-title"
            className={`mt-2 text-2xl font-semibold tracking-tight sm:text-3xl ${heading} print:text-black!`}
          >
            {bundle.title}
          </h1>
          <p className={`mt-2 text-base ${muted} print:text-black!`}>{bundle.subtitle}</p>
        </header>

        <div className="mt-6 flex max-w-3xl flex-col gap-4 leading-relaxed">
          {bundle.introParagraphs.map((paragraph, i) => (
            <p key={i}>{paragraph}</p>
          ))}
        </div>

        <nav
          aria-labelledby="handbook-toc-heading"
          className={`mt-8 rounded-xl border p-5 ${rule} print:rounded-none print:border-black! print:p-4`}
        >
          <h2 id="handbook-toc-heading" className={`text-lg font-semibold ${heading} print:text-black!`}>
            {t("handbook.tocTitle")}
          </h2>
          <ol className="mt-3 list-decimal space-y-1.5 pl-6 marker:text-orvexia-accent">
            {bundle.chapters.map((chapter) => {
              const anchor = handbookChapterAnchor(chapter.id);
              return (
                <li key={chapter.id}>
                  <a href={`#${anchor}`} className={`${link} print:text-black!`} onClick={(e) => jumpToChapter(e, anchor)}>
                    {chapter.title}
                  </a>
                </li>
              );
            })}
          </ol>
        </nav>

        <section
          aria-labelledby="handbook-disclaimer-heading"
          className={`mt-8 rounded-xl border border-dashed p-5 ${rule} print:rounded-none print:border-black! print:p-4`}
        >
          <h2 id="handbook-disclaimer-heading" className={`text-base font-semibold ${heading} print:text-black!`}>
            {t("handbook.disclaimerTitle")}
          </h2>
          {bundle.disclaimerParagraphs.map((paragraph, i) => (
            <p key={i} className={`mt-2 text-sm leading-relaxed ${muted} print:text-black!`}>
              {paragraph}
            </p>
          ))}
        </section>

        {bundle.chapters.map((chapter) => {
          const related = relatedMeasuresLine(chapter, t("handbook.relatedMeasures"));
          return (
            <article
              key={chapter.id}
              id={handbookChapterAnchor(chapter.id)}
              aria-labelledby={`${handbookChapterAnchor(chapter.id)}-title`}
              tabIndex={-1}
              className={`mt-10 scroll-mt-6 border-t pt-8 focus:outline-none ${rule} print:border-black!`}
            >
              <h2
                id={`${handbookChapterAnchor(chapter.id)}-title`}
                className={`text-xl font-semibold tracking-tight ${heading} print:text-black!`}
              >
                {chapter.title}
              </h2>
              {related !== null && (
                <p className={`mt-2 text-sm font-medium ${accentText} print:text-black!`} data-testid="related-measures">
                  {related}
                </p>
              )}
              {chapter.sections.map((section) => (
                <section key={section.heading} className="mt-6 max-w-3xl">
                  <h3 className={`text-base font-semibold ${heading} print:text-black!`}>{section.heading}</h3>
                  {section.paragraphs.map((paragraph, i) => (
                    <p key={i} className="mt-2 leading-relaxed">
                      {paragraph}
                    </p>
                  ))}
                </section>
              ))}
            </article>
          );
        })}
      </article>
    </section>
  );
}
