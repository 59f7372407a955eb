// The measures' notes a manager has typed and not yet saved. Each reading of
// the measures brings the portal's notes; a draft stands over its measure's
// until its own save succeeds, so a reload (another measure saved, a change of
// language, another tab or page and back) never drops typed words.
//
// Drafts belong to one session: a new sign-in, even to the same account,
// starts with none. They are held in memory only, for as long as the page runs.
import type { ManagerSession } from "../../portal/managerSession";

export type NoteMap = ReadonlyMap<number, string>;

const bySession = new WeakMap<ManagerSession, NoteMap>();

export function draftsOf(session: ManagerSession): NoteMap {
  return bySession.get(session) ?? new Map();
}

export function keepDrafts(session: ManagerSession, drafts: NoteMap): void {
  bySession.set(session, drafts);
}

// The notes shown: the portal's, with the manager's drafts over them.
export function shownNotes(portal: NoteMap, drafts: NoteMap): NoteMap {
  if (drafts.size === 0) return portal;
  const shown = new Map(portal);
  for (const [n, text] of drafts) shown.set(n, text);
  return shown;
}
