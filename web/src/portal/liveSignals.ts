// The live signals feed: the Wazuh alerts the portal holds for this device, as
// the Signals page, Security Health and the summary views show them.
import { portalEndpoints } from "./endpoints";
import { k_portal_message_max, readDeviceData } from "./portalReads";
import { cut, finiteNumber, isObject, trimmedText, type JsonObject } from "./replyFields";

export const k_live_signals_period_ms = 25_000;

export interface SignalEvent {
  id: string;
  ts: number;
  timestamp: string;
  level: number;
  rule: string;
  ruleId?: string;
  ruleGroups?: string;
  mitreLine?: string;
}

export type LiveSignalsState =
  | { status: "idle" }
  | { status: "loading" }
  | {
      status: "ok";
      checkedAt: number;
      events: SignalEvent[];
      retentionDays?: number;
      windowHours?: number;
      maxRows?: number;
    }
  | { status: "error"; message: string };

const k_default_rule = "Security event";

export function readSignalEvent(alert: JsonObject, now: number): SignalEvent {
  const portalTimestamp = trimmedText(alert.timestamp);
  const parsed = portalTimestamp === undefined ? NaN : Date.parse(portalTimestamp);
  const level = Math.trunc(finiteNumber(alert.level) ?? 0);
  const rule = trimmedText(alert.ruleDescription) ?? k_default_rule;
  const event: SignalEvent = {
    id: trimmedText(alert.id) ?? `${portalTimestamp ?? "evt"}-${level}-${rule.slice(0, 16)}`,
    ts: Number.isFinite(parsed) ? parsed : now,
    timestamp: portalTimestamp ?? new Date(now).toISOString(),
    level,
    rule,
  };
  const ruleId = trimmedText(alert.ruleId);
  const ruleGroups = trimmedText(alert.ruleGroups);
  const mitreLine = trimmedText(alert.mitreSummary);
  if (ruleId !== undefined) event.ruleId = ruleId;
  if (ruleGroups !== undefined) event.ruleGroups = ruleGroups;
  if (mitreLine !== undefined) event.mitreLine = mitreLine;
  return event;
}

export function readLiveSignals(reply: JsonObject, now: number): LiveSignalsState {
  const isSet = (value: unknown) => value !== undefined && value !== null;
  if (reply.ok === false || (isSet(reply.error) && !isSet(reply.alerts))) {
    const message = typeof reply.error === "string" && reply.error.trim() !== "" ? reply.error : "Server returned an error.";
    return { status: "error", message: cut(message, k_portal_message_max) };
  }
  const alerts = Array.isArray(reply.alerts) ? reply.alerts : [];
  const events: SignalEvent[] = [];
  for (const alert of alerts) if (isObject(alert)) events.push(readSignalEvent(alert, now));
  const state: LiveSignalsState = { status: "ok", checkedAt: now, events };
  for (const key of ["retentionDays", "windowHours", "maxRows"] as const) {
    const value = finiteNumber(reply[key]);
    if (value !== undefined) state[key] = Math.trunc(value);
  }
  return state;
}

// One fetch of the feed (always the full limit, no hours).
export async function pollLiveSignals(): Promise<LiveSignalsState> {
  const read = await readDeviceData((id) => portalEndpoints.logs(id), "by_status");
  switch (read.kind) {
    case "no_id":
      return { status: "error", message: "Cannot read hardware ID for live logs." };
    case "unreadable":
      return { status: "error", message: "Failed to load live security logs." };
    case "http":
      return { status: "error", message: read.message };
    case "ok":
      return readLiveSignals(read.reply, Date.now());
  }
}
