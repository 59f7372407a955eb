import { describe, expect, it } from "vitest";
import { handbookBg } from "./handbookBg";
import { handbookBundleFor } from "./handbookBundle";
import { handbookEn } from "./handbookEn";
import { handbookChapterAnchor, handbookChapterIds, type HandbookBundle } from "./handbookTypes";

// The titles and section headings are fixed in both languages, and so is the
// number of paragraphs under each heading: the table says what the reader
// must find, in this order.
const expectedChapters: {
  id: string;
  en: string;
  bg: string;
  sections: [en: string, bg: string, paragraphs: number][];
}[] = [
  {
    id: "how-to-use",
    en: "How to use this handbook and the portal",
    bg: "Как да ползвате наръчника и портала",
    sections: [
      ["Suggested reading order", "Препоръчителен ред на четене", 2],
      ["Roles", "Роли", 2],
    ],
  },
  {
    id: "nis2-overview",
    en: "NIS2 in practice (non-legal overview)",
    bg: "NIS2 на практика (неправен обзор)",
    sections: [
      ["What NIS2 expects at a high level", "Какво изисква NIS2 на високо ниво", 3],
      ["Why “100” may require both process and technology", "Защо „100“ изисква и процес, и технология", 1],
    ],
  },
  {
    id: "portal-tour",
    en: "Kestrano portal overview",
    bg: "Обзор на портала Kestrano",
    sections: [
      ["Dashboard", "Табло", 1],
      ["Devices", "Устройства", 1],
      ["Alerts & incidents", "Сигнали и инциденти", 1],
      ["Compliance", "Съответствие", 1],
    ],
  },
  {
    id: "orvexia-desktop",
    en: "Orvexia — desktop agent",
    bg: "Orvexia — настолен агент",
    sections: [
      ["What the program does on your PC", "Какво прави програмата на компютъра ви", 4],
      ["What end users should do", "Какво да правят крайните потребители", 4],
      ["What the app does not replace", "Какво приложението не замества", 1],
    ],
  },
  {
    id: "admin-nis2-bootstrap",
    en: "For setup administrators — NIS2 baseline in the portal",
    bg: "За администратори по внедряване — базов NIS2 в портала",
    sections: [
      ["Seeding an organization (Admin → NIS2 setup)", "Първоначално запълване на организация (Админ → NIS2 старт)", 2],
      ["After bootstrap — client admins and end users", "След bootstrap — клиентски администратори и потребители", 2],
    ],
  },
  {
    id: "measures-1-3",
    en: "Measures 1–3: Risk & policies, incidents, continuity",
    bg: "Мерки 1–3: Риск и политики, инциденти, непрекъсваемост",
    sections: [
      ["Measure 1 — Risk analysis and security policies", "Мярка 1 — Анализ на риска и политики за сигурност", 2],
      ["Measure 2 — Incident handling", "Мярка 2 — Обработка на инциденти", 2],
      ["Measure 3 — Business continuity and crisis management", "Мярка 3 — Непрекъсваемост и управление на кризи", 2],
    ],
  },
  {
    id: "measures-4-6",
    en: "Measures 4–6: Supply chain, secure lifecycle, effectiveness",
    bg: "Мерки 4–6: Веригата на доставки, жизнен цикъл, ефективност",
    sections: [
      ["Measure 4 — Supply chain security", "Мярка 4 — Сигурност на веригата за доставки", 2],
      ["Measure 5 — Acquisition, development, maintenance", "Мярка 5 — Придобиване, разработка, поддръжка", 2],
      ["Measure 6 — Effectiveness of measures", "Мярка 6 — Оценка на ефективността", 2],
    ],
  },
  {
    id: "measures-7-10",
    en: "Measures 7–10: Training, cryptography, HR/access, MFA",
    bg: "Мерки 7–10: Обучение, криптография, HR/достъп, MFA",
    sections: [
      ["Measure 7 — Cyber hygiene and training", "Мярка 7 — Кибер хигиена и обучение", 2],
      ["Measure 8 — Cryptography", "Мярка 8 — Криптография", 2],
      ["Measure 9 — HR, access control, asset management", "Мярка 9 — HR сигурност, достъп, активи", 2],
      ["Measure 10 — MFA and secure communications", "Мярка 10 — MFA и сигурни комуникации", 2],
    ],
  },
  {
    id: "devices-sca-vuln",
    en: "Devices: SCA, vulnerabilities, and posture",
    bg: "Устройства: SCA, уязвимости и позиция",
    sections: [
      ["Security Configuration Assessment (SCA)", "SCA (оценка на конфигурацията)", 1],
      ["Vulnerabilities", "Уязвимости", 1],
      ["Posture fields", "Полета за позиция", 1],
    ],
  },
  {
    id: "evidence-scoring",
    en: "Evidence, provider review, and improvement",
    bg: "Доказателства, преглед от доставчика и подобрение",
    sections: [
      ["Submitting evidence as client admin", "Подаване на доказателства като клиентски администратор", 1],
      ["Closing gaps", "Затваряне на пропуски", 1],
    ],
  },
  {
    id: "escalation",
    en: "When to contact your SOC or provider",
    bg: "Кога да се свържете със SOC или доставчика",
    sections: [
      ["Operational support", "Оперативна поддръжка", 1],
      ["What we do not replace", "Какво не заменяме", 1],
    ],
  },
];

const bundles: [language: "en" | "bg", bundle: HandbookBundle][] = [
  ["en", handbookEn],
  ["bg", handbookBg],
];

function allTexts(bundle: HandbookBundle): string[] {
  return [
    bundle.title,
    bundle.subtitle,
    ...bundle.introParagraphs,
    ...bundle.disclaimerParagraphs,
    ...bundle.chapters.flatMap((c) => [
      c.title,
      ...c.sections.flatMap((s) => [s.heading, ...s.paragraphs]),
    ]),
  ];
}

function allParagraphs(bundle: HandbookBundle): string[] {
  return [
    ...bundle.introParagraphs,
    ...bundle.disclaimerParagraphs,
    ...bundle.chapters.flatMap((c) => c.sections.flatMap((s) => s.paragraphs)),
  ];
}

describe("handbookBundleFor", () => {
  it.each([
    ["en", handbookEn],
    ["bg", handbookBg],
    ["", handbookBg],
    ["EN", handbookBg],
    ["de", handbookBg],
    ["english", handbookBg],
  ])("language %j reads the matching bundle", (language, bundle) => {
    expect(handbookBundleFor(language)).toBe(bundle);
  });
});

describe.each(bundles)("the %s handbook", (language, bundle) => {
  it("has its title, subtitle, three intro paragraphs and one disclaimer", () => {
    const heads = {
      en: ["Cybersecurity & NIS2 Handbook", "Practical guide for organizations using Kestrano"],
      bg: ["Наръчник по киберсигурност и NIS2", "Практическо ръководство за организации, ползващи Kestrano"],
    }[language];
    expect([bundle.title, bundle.subtitle]).toEqual(heads);
    expect(bundle.introParagraphs).toHaveLength(3);
    expect(bundle.disclaimerParagraphs).toHaveLength(1);
  });

  it("has the eleven chapters with their titles, headings and paragraph counts", () => {
    const actual = bundle.chapters.map((c) => ({
      id: c.id,
      title: c.title,
      sections: c.sections.map((s) => [s.heading, s.paragraphs.length]),
    }));
    const expected = expectedChapters.map((c) => ({
      id: c.id,
      title: c[language],
      sections: c.sections.map(([en, bg, n]) => [language === "en" ? en : bg, n]),
    }));
    expect(actual).toEqual(expected);
    expect(bundle.chapters.flatMap((c) => c.sections)).toHaveLength(30);
    expect(allParagraphs(bundle)).toHaveLength(56);
  });

  it("writes every text as one trimmed line of plain text", () => {
    for (const text of allTexts(bundle)) {
      expect(text, text).toBe(text.trim());
      expect(text, text).not.toBe("");
      expect(text, text).not.toMatch(/[\n\r\t]| {2}|[<>*_`#[\]]/);
    }
  });

  it("keeps every paragraph between 60 and 140 words", () => {
    // A shorter one is usually a truncated or placeholder paragraph.
    for (const paragraph of allParagraphs(bundle)) {
      const words = paragraph.split(/\s+/).length;
      expect(words, paragraph).toBeGreaterThanOrEqual(60);
      expect(words, paragraph).toBeLessThanOrEqual(140);
    }
  });

  it("keeps each paragraph in its own language", () => {
    const cyrillic = /[\u0400-\u04FF]/;
    for (const paragraph of allParagraphs(bundle)) {
      if (language === "en") expect(paragraph, paragraph).not.toMatch(cyrillic);
      else expect(paragraph, paragraph).toMatch(cyrillic);
    }
  });

  it("shows the related measures only on the devices chapter, as measure 5", () => {
    const related = bundle.chapters.filter((c) => c.relatedMeasureNumbers !== undefined);
    expect(related.map((c) => [c.id, c.relatedMeasureNumbers])).toEqual([["devices-sca-vuln", [5]]]);
    for (const n of related.flatMap((c) => c.relatedMeasureNumbers ?? [])) {
      expect(Number.isInteger(n) && n >= 1 && n <= 10, String(n)).toBe(true);
    }
  });

  it("promises no file-system shield, which the agent does not have", () => {
    // "щит" as a word of its own: the same letters sit inside "защита".
    const shield = /\bshield|(^|[^\p{L}])щит/iu;
    for (const text of allTexts(bundle)) expect(text, text).not.toMatch(shield);
  });
});

describe("chapter anchors", () => {
  it("are unique, valid as element ids and the same in both languages", () => {
    const ids = handbookEn.chapters.map((c) => c.id);
    expect(handbookBg.chapters.map((c) => c.id)).toEqual(ids);
    expect(ids).toEqual([...handbookChapterIds]);
    expect(new Set(ids).size).toBe(ids.length);
    for (const id of ids) {
      expect(id).toMatch(/^[a-z0-9]+(-[a-z0-9]+)*$/);
      expect(handbookChapterAnchor(id)).toBe(`handbook-${id}`);
    }
  });

  it("keep every chapter's shape alike in both languages", () => {
    const shape = (b: HandbookBundle) =>
      b.chapters.map((c) => [c.id, c.relatedMeasureNumbers, c.sections.map((s) => s.paragraphs.length)]);
    expect(shape(handbookBg)).toEqual(shape(handbookEn));
  });
});
