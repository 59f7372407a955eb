// What the shell remembers across starts.
import { readStored, writeStored } from "../storage/localStore";

const k_sidebar_collapsed = "orvexia-sidebar-collapsed";

// Only an explicit "0" is expanded: a first start, a stray value or an
// unusable storage all begin with the compact column.
export function readSidebarCollapsed(): boolean {
  return readStored(k_sidebar_collapsed) !== "0";
}

export function writeSidebarCollapsed(collapsed: boolean): void {
  writeStored(k_sidebar_collapsed, collapsed ? "1" : "0");
}
