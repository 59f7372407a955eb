// Loads the shown tab of the compliance page for the signed-in manager and
// saves a measure's notes. The loading flag and the error line belong to the
// tab now shown: a load or save started for a tab the manager has since left
// may still store its data, but never touches the flag or the line.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { rejectionText } from "../../native";
import { clientApiErrorCode } from "../../portal/clientApi";
import { managerApiCall, type ManagerSession } from "../../portal/managerSession";
import { isObject, type JsonObject } from "../../portal/replyFields";
import type { Translate } from "../../i18n/translate";
import {
  complianceErrorText,
  k_compliance_tabs,
  k_measures_path,
  notesByMeasure,
  recordList,
  type ComplianceTab,
} from "./complianceData";
import { draftsOf, keepDrafts, shownNotes, type NoteMap } from "./noteDrafts";

export interface ComplianceData {
  overview: JsonObject | null;
  lists: Partial<Record<Exclude<ComplianceTab, "overview">, JsonObject[]>>;
}

export interface ComplianceTabState {
  data: ComplianceData;
  loading: boolean;
  error: string | null;
  notes: ReadonlyMap<number, string>;
  setNote: (measureNumber: number, text: string) => void;
  // Resolves true once the portal has taken the notes, false when it has not;
  // the page says which beside the measure, not in the tab's error line.
  saveNotes: (measureNumber: number) => Promise<boolean>;
}

const pathOf = (tab: ComplianceTab) => k_compliance_tabs.find((info) => info.id === tab)!.path;

// A failed reply stands for its error code; a rejected request for its text.
class ReplyFailure extends Error {}

export function useComplianceTab(
  session: ManagerSession,
  tab: ComplianceTab,
  language: string,
  t: Translate,
): ComplianceTabState {
  const { token } = session;
  const [data, setData] = useState<ComplianceData>({ overview: null, lists: {} });
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  // The tab the flag and the line were last set for. Until the shown tab's
  // load has started, the page shows its spinner: not, for a frame, the data
  // of its last visit or the line of the tab before.
  const [stateTab, setStateTab] = useState<ComplianceTab | null>(null);
  // The notes of the latest reading, and the session's unsaved drafts over them.
  const [portalNotes, setPortalNotes] = useState<NoteMap>(new Map());
  const [drafts, setDrafts] = useState<NoteMap>(() => draftsOf(session));
  const notes = useMemo(() => shownNotes(portalNotes, drafts), [portalNotes, drafts]);
  // The session's store first, so that a save answered after the page was
  // left still takes its draft away.
  const changeDrafts = useCallback(
    (change: (current: Map<number, string>) => void) => {
      const next = new Map(draftsOf(session));
      change(next);
      keepDrafts(session, next);
      setDrafts(next);
    },
    [session],
  );

  // Every load and save takes the next number; only the latest may set the
  // flag and the line. Per tab, only its latest load may store its data, so
  // an older answer arriving late never overwrites a newer one.
  const latest = useRef(0);
  const latestOfTab = useRef(new Map<ComplianceTab, number>());
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  const isCurrent = (ticket: number) => alive.current && ticket === latest.current;

  const tRef = useRef(t);
  useLayoutEffect(() => {
    tRef.current = t;
  });

  const load = useCallback(
    async (which: ComplianceTab) => {
      const ticket = ++latest.current;
      latestOfTab.current.set(which, ticket);
      setStateTab(which);
      setLoading(true);
      setError(null);
      try {
        const reply = await managerApiCall(pathOf(which), { token });
        if (reply.status !== 200) throw new ReplyFailure(clientApiErrorCode(reply));
        if (!alive.current || latestOfTab.current.get(which) !== ticket) return;
        if (which === "overview") {
          setData((d) => ({ ...d, overview: isObject(reply.json) ? reply.json : null }));
        } else {
          const records = recordList(reply.json);
          setData((d) => ({ ...d, lists: { ...d.lists, [which]: records } }));
          if (which === "measures") setPortalNotes(notesByMeasure(records));
        }
      } catch (e) {
        if (!isCurrent(ticket)) return;
        const code = rejectionText(e, "");
        setError(code === "" ? tRef.current("compliance.loadFailed") : complianceErrorText(code, tRef.current));
      } finally {
        if (isCurrent(ticket)) setLoading(false);
      }
    },
    [token],
  );

  // A load marks its tab as loading before it asks the portal.
  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void load(tab);
  }, [load, tab, language]);

  const notesRef = useRef(notes);
  useLayoutEffect(() => {
    notesRef.current = notes;
  });

  const setNote = useCallback(
    (measureNumber: number, text: string) => changeDrafts((current) => current.set(measureNumber, text)),
    [changeDrafts],
  );

  // The typed notes stay drafts when the save fails, whatever the reason.
  const saveNotes = useCallback(
    async (measureNumber: number): Promise<boolean> => {
      const ticket = ++latest.current;
      setLoading(true);
      setError(null);
      const text = notesRef.current.get(measureNumber) ?? "";
      try {
        const reply = await managerApiCall(k_measures_path, {
          method: "POST",
          body: { measureNumber, notes: text },
          token,
        });
        if (reply.status !== 200) throw new ReplyFailure(`http_${reply.status}`);
        // Saved: the portal's note is now the one sent, and no longer a draft.
        setPortalNotes((current) => new Map(current).set(measureNumber, text));
        changeDrafts((current) => current.delete(measureNumber));
        // A manager who has moved on to another tab gets the measures fresh
        // when coming back.
        if (isCurrent(ticket)) await load("measures");
        return true;
      } catch {
        return false;
      } finally {
        if (isCurrent(ticket)) setLoading(false);
      }
    },
    [token, load, changeDrafts],
  );

  const current = stateTab === tab;
  return { data, loading: loading || !current, error: current ? error : null, notes, setNote, saveNotes };
}
