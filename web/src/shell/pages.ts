// The pages the shell can show, their places in the navigation, and the one
// window event through which any part of the page switches pages.
import {
  BookOpen,
  ClipboardCheck,
  LayoutDashboard,
  ScrollText,
  Settings,
  ShieldCheck,
  Ticket,
  type LucideIcon,
} from "lucide-react";

export type MainPageId = "dashboard" | "security" | "compliance" | "handbook" | "logs" | "tickets" | "settings";
export type DetailPageId = "summaryVuln" | "summarySca" | "summaryNis2";
export type PageId = MainPageId | DetailPageId;
export type DetailKind = "vuln" | "sca" | "nis2";

export const k_start_page: PageId = "dashboard";

export interface NavItem {
  id: MainPageId;
  labelKey: string;
  icon: LucideIcon;
}

// The navigation column's order; the dashboard stands apart above a separator.
export const k_nav_items: readonly NavItem[] = [
  { id: "dashboard", labelKey: "nav.dashboard", icon: LayoutDashboard },
  { id: "security", labelKey: "nav.security", icon: ShieldCheck },
  { id: "compliance", labelKey: "nav.compliance", icon: ClipboardCheck },
  { id: "handbook", labelKey: "nav.handbook", icon: BookOpen },
  { id: "logs", labelKey: "nav.logs", icon: ScrollText },
  { id: "tickets", labelKey: "nav.tickets", icon: Ticket },
  { id: "settings", labelKey: "header.settings", icon: Settings },
];

// The narrow window's bar keeps only the three pages a user needs most.
export const k_bottom_nav_items: readonly NavItem[] = k_nav_items.filter((item) =>
  ["dashboard", "security", "settings"].includes(item.id),
);

const detailKinds: Readonly<Record<DetailPageId, DetailKind>> = {
  summaryVuln: "vuln",
  summarySca: "sca",
  summaryNis2: "nis2",
};

const knownPages = new Set<string>([...k_nav_items.map((item) => item.id), ...Object.keys(detailKinds)]);

// The shell keeps whatever the navigation event named, known or not, so these
// take any text.
export function isKnownPage(page: string): page is PageId {
  return knownPages.has(page);
}

export function detailKindOf(page: string): DetailKind | null {
  return Object.hasOwn(detailKinds, page) ? detailKinds[page as DetailPageId] : null;
}

const detailTitleKeys: Readonly<Record<DetailKind, string>> = {
  vuln: "summary.detail.vulnTitle",
  sca: "summary.detail.scaTitle",
  nis2: "summary.detail.nis2Title",
};

// The translation key of the name a page goes by: its navigation label, or a
// detail view's title.
export function pageLabelKey(page: PageId): string {
  const kind = detailKindOf(page);
  if (kind !== null) return detailTitleKeys[kind];
  return k_nav_items.find((item) => item.id === page)!.labelKey;
}

// The detail views are opened from the dashboard, so the dashboard stays lit.
export function highlightedPageOf(page: string): string {
  return detailKindOf(page) !== null ? "dashboard" : page;
}

export const k_navigate_event = "orvexia:navigate-page";

export interface NavigateDetail {
  page: string;
}

// Asks the shell to show `page` (the shell ignores an empty one).
export function requestPage(page: PageId): void {
  window.dispatchEvent(new CustomEvent<NavigateDetail>(k_navigate_event, { detail: { page } }));
}

// The page id an event asks for, or null when it names none.
export function pageFromNavigateEvent(event: Event): string | null {
  const detail = (event as CustomEvent<Partial<NavigateDetail> | null>).detail;
  const page = detail !== null && typeof detail === "object" ? detail.page : undefined;
  return typeof page === "string" && page !== "" ? page : null;
}
