// The handbook is guidance text that ships with the page: one bundle per
// language, the same chapters in the same order in both, so that a chapter's
// anchor and the table of contents do not depend on the language.

export type HandbookSection = {
  heading: string;
  paragraphs: readonly string[];
};

export type HandbookChapter = {
  // The same in both languages; the chapter's element id is "handbook-" + id.
  id: HandbookChapterId;
  title: string;
  // NIS2 Article 21 measure numbers (1 to 10) the chapter supports, when any.
  relatedMeasureNumbers?: readonly number[];
  sections: readonly HandbookSection[];
};

export type HandbookBundle = {
  title: string;
  subtitle: string;
  introParagraphs: readonly string[];
  disclaimerParagraphs: readonly string[];
  chapters: readonly HandbookChapter[];
};

export const handbookChapterIds = [
  "how-to-use",
  "nis2-overview",
  "portal-tour",
  "orvexia-desktop",
  "admin-nis2-bootstrap",
  "measures-1-3",
  "measures-4-6",
  "measures-7-10",
  "devices-sca-vuln",
  "evidence-scoring",
  "escalation",
] as const;

export type HandbookChapterId = (typeof handbookChapterIds)[number];

export function handbookChapterAnchor(id: HandbookChapterId): string {
  return `handbook-${id}`;
}
