// The organisation's open significant incidents with their three NIS2
// reporting deadlines (24-hour early warning, 72-hour notification, one-month
// final report), as the portal reports them for this device.
import type { Language } from "../../i18n/translate";
import { pathId, portalEndpoints, portalWebOrigin } from "../../portal/endpoints";
import { portalDeviceIdForReads, portalSignedGet } from "../../portal/portalReads";
import { finiteNumber, isObject, parseJson, textForm } from "../../portal/replyFields";
import { formatDateTime } from "../../i18n/dateTime";

export const k_deadlines_period_ms = 60_000;
// A deadline this close (or closer) counts as due soon.
export const k_near_due_ms = 21_600_000;

// The card's own texts, apart from the main translation table.
export const IncidentDeadlineTexts = {
  en: {
    title: "NIS2 Article 23 — incident deadlines",
    loading: "Loading deadlines…",
    error: "Could not load deadlines",
    none: "No open significant incidents — your organization is current with NIS2 Art. 23.",
    detected: "Detected",
    open: "Open incident",
    earlyWarning: "24h early warning",
    notification: "72h notification",
    finalReport: "1-month final report",
    overdueTag: "OVERDUE",
    nearDueTag: "DUE SOON",
    filedTag: "FILED",
  },
  bg: {
    title: "NIS2 чл. 23 — срокове за инциденти",
    loading: "Зарежда срокове…",
    error: "Сроковете не могат да се заредят",
    none: "Няма отворени значителни инциденти — съответствие с чл. 23 на NIS2.",
    detected: "Откриване",
    open: "Отвори инцидента",
    earlyWarning: "24 ч ранно предупреждение",
    notification: "72 ч уведомление",
    finalReport: "1 месец окончателен доклад",
    overdueTag: "ПРОСРОЧЕН",
    nearDueTag: "СКОРОШЕН СРОК",
    filedTag: "ПОДАДЕН",
  },
} as const;

export type DeadlineTexts = (typeof IncidentDeadlineTexts)[keyof typeof IncidentDeadlineTexts];

export const deadlineLanguage = (language: Language): "en" | "bg" => (language === "en" ? "en" : "bg");

export const k_deadline_keys = ["earlyWarning", "notification", "finalReport"] as const;
export type DeadlineKey = (typeof k_deadline_keys)[number];

export interface Deadline {
  // Milliseconds until the deadline (0 or less: passed); null when the portal
  // gives no due time.
  msToDue: number | null;
  filed: boolean;
}

export interface Incident {
  id: string;
  title: string;
  detectedAt: string;
  severity: string;
  status: string;
  deadlines: Partial<Record<DeadlineKey, Deadline>>;
}

export type DeadlineState = "filed" | "ok" | "overdue" | "near";

export type DeadlinesCardState =
  | { status: "loading" }
  | { status: "ok"; incidents: Incident[] }
  | { status: "error" };

export function deadlineState(deadline: Deadline): DeadlineState {
  if (deadline.filed) return "filed";
  if (deadline.msToDue === null) return "ok";
  if (deadline.msToDue <= 0) return "overdue";
  if (deadline.msToDue <= k_near_due_ms) return "near";
  return "ok";
}

// "30m", "6h", "3d" (or "30 мин", "6 ч", "3 д"): whole minutes below the
// hour, whole hours below two days, whole days beyond.
export function formatDueDuration(ms: number, language: Language): string {
  const bulgarian = deadlineLanguage(language) === "bg";
  const a = Math.abs(ms);
  const h = Math.round(a / 3_600_000);
  if (h < 1) {
    const m = Math.max(1, Math.round(a / 60_000));
    return bulgarian ? `${m} мин` : `${m}m`;
  }
  if (h < 48) return bulgarian ? `${h} ч` : `${h}h`;
  const d = Math.round(h / 24);
  return bulgarian ? `${d} д` : `${d}d`;
}

// Whether any deadline of any incident is overdue or due soon.
export function hasUrgentDeadline(incidents: readonly Incident[]): boolean {
  return urgentDeadlinesKey(incidents) !== "";
}

// The overdue and due-soon deadlines as one text ("" when there are none): it
// changes when a deadline turns urgent, moves from due soon to overdue or stops
// being urgent, and stays the same while only the times run on.
export function urgentDeadlinesKey(incidents: readonly Incident[]): string {
  const urgent: string[] = [];
  incidents.forEach((incident, index) => {
    for (const key of k_deadline_keys) {
      const deadline = incident.deadlines[key];
      if (!deadline) continue;
      const state = deadlineState(deadline);
      if (state === "overdue" || state === "near") urgent.push(`${index}:${incident.id}:${key}:${state}`);
    }
  });
  return urgent.join("\n");
}

const shownText = (value: unknown): string => textForm(value) ?? "";

// A due time that is not a finite number is no due time: it must not read as
// overdue (NaN comparisons) or as "NaNd".
function readDeadline(value: unknown): Deadline | undefined {
  if (!isObject(value)) return undefined;
  return { msToDue: finiteNumber(value.msToDue) ?? null, filed: Boolean(value.filedAt) };
}

export function readIncidents(reply: unknown): Incident[] {
  const list = isObject(reply) && Array.isArray(reply.incidents) ? reply.incidents : [];
  const incidents: Incident[] = [];
  for (const entry of list) {
    if (!isObject(entry)) continue;
    const deadlines: Partial<Record<DeadlineKey, Deadline>> = {};
    if (isObject(entry.deadlines)) {
      for (const key of k_deadline_keys) {
        const deadline = readDeadline(entry.deadlines[key]);
        if (deadline) deadlines[key] = deadline;
      }
    }
    incidents.push({
      id: shownText(entry.id),
      title: shownText(entry.title),
      detectedAt: shownText(entry.detectedAt),
      severity: shownText(entry.severity),
      status: shownText(entry.status),
      deadlines,
    });
  }
  return incidents;
}

// The detection time as local date and time in the page's format; a time
// that does not parse shows a dash, never "Invalid Date".
export function detectedTimeText(detectedAt: string, language: Language): string {
  const at = detectedAt.trim() === "" ? NaN : Date.parse(detectedAt);
  return Number.isFinite(at) ? formatDateTime(at, language) : "—";
}

// The incident's page in the portal's admin area, in the card's language.
export function incidentUrl(language: Language, id: string): string {
  const origin = portalWebOrigin().replace(/\/+$/, "");
  return `${origin}/admin/${deadlineLanguage(language)}/incidents/${pathId(id)}`;
}

// One load of the card: every failure (no device id, no reply, a status
// outside 2xx, a body that is not JSON) is the one error state.
export async function loadIncidentDeadlines(): Promise<DeadlinesCardState> {
  const deviceId = await portalDeviceIdForReads();
  if (deviceId === null) return { status: "error" };
  try {
    const reply = await portalSignedGet(portalEndpoints.nis2Deadlines(deviceId), deviceId);
    if (reply.status < 200 || reply.status > 299) return { status: "error" };
    const body = parseJson(reply.body);
    if (body === undefined) return { status: "error" };
    return { status: "ok", incidents: readIncidents(body) };
  } catch {
    return { status: "error" };
  }
}
