// The portal's view of this device: its statistics, its security summary and
// the organisation's NIS2 summary, each read into the value the screens show.
import { portalEndpoints } from "./endpoints";
import { k_portal_message_max, readDeviceData } from "./portalReads";
import {
  cut,
  finiteNumber,
  firstNonEmptyList,
  isObject,
  textForm,
  trimmedText,
  valueAt,
  type JsonObject,
} from "./replyFields";

export const k_stats_period_ms = 30_000;
export const k_summary_period_ms = 55_000;
export const k_nis2_period_ms = 55_000;
export const k_max_list_items = 500;

type Pending = { status: "idle" } | { status: "loading" };

export interface DeviceStatsRecord {
  id: string;
  hostname: string;
  displayName: string | null;
}

export interface DeviceStatsWazuh {
  id: string;
  name: string;
  status: string;
  lastKeepAlive: string | null;
  ip: string | null;
  version: string | null;
  osName: string | null;
}

export type DeviceStatsState =
  | Pending
  | { status: "ok"; checkedAt: number; hardwareId: string; device: DeviceStatsRecord; wazuh: DeviceStatsWazuh }
  | { status: "error"; message: string };

export interface VulnerabilityItem {
  id: string;
  title: string;
  severity: string;
  cve: string | null;
}

export interface ComplianceItem {
  id: string;
  title: string;
  status: string;
}

export interface SecuritySummary {
  checkedAt: number;
  wazuhAgentLinked: boolean;
  vulnerabilities: { bySeverity: Record<string, unknown>; hint?: string; items?: VulnerabilityItem[] };
  compliance: {
    totals: { pass: number; fail: number; invalid: number; total: number };
    items?: ComplianceItem[];
  };
}

export type SecuritySummaryState = Pending | ({ status: "ok" } & SecuritySummary) | { status: "error"; message: string };

export interface Nis2Measure {
  id: string;
  title: string;
  score: number | null;
  status: string;
}

export type Nis2SummaryState =
  | Pending
  | { status: "ok"; checkedAt: number; overallScore: number; measureCount: number; measures?: Nis2Measure[] }
  | { status: "unavailable"; message: string; code?: number };

// ------------------------------------------------------------------ reading

const text = (value: unknown): string => textForm(value) ?? "";
const textOrNull = (value: unknown): string | null => textForm(value) ?? null;

export function readDeviceStats(reply: JsonObject, hardwareId: string, now: number): DeviceStatsState {
  const device = isObject(reply.device) ? reply.device : {};
  const wazuh = isObject(reply.wazuh) ? reply.wazuh : {};
  return {
    status: "ok",
    checkedAt: now,
    hardwareId,
    device: { id: text(device.id), hostname: text(device.hostname), displayName: textOrNull(device.displayName) },
    wazuh: {
      id: text(wazuh.id),
      name: text(wazuh.name),
      status: text(wazuh.status),
      lastKeepAlive: textOrNull(wazuh.lastKeepAlive),
      ip: textOrNull(wazuh.ip),
      version: textOrNull(wazuh.version),
      osName: textOrNull(wazuh.osName),
    },
  };
}

function firstText(entry: JsonObject, keys: readonly string[]): string | undefined {
  for (const key of keys) {
    const found = trimmedText(entry[key]);
    if (found !== undefined) return found;
  }
  return undefined;
}

// The object entries of a list, each mapped with the count taken so far, up to
// the list limit.
function mapEntries<T>(list: unknown[], map: (entry: JsonObject, taken: number) => T): T[] {
  const items: T[] = [];
  for (const entry of list) {
    if (items.length >= k_max_list_items) break;
    if (isObject(entry)) items.push(map(entry, items.length));
  }
  return items;
}

const isSet = (value: unknown) => value !== undefined && value !== null;
const countOrZero = (value: unknown) => finiteNumber(value) ?? 0;

function readVulnerabilityItems(reply: JsonObject): VulnerabilityItem[] {
  const list = firstNonEmptyList(reply, ["vulnerabilities.items", "vulnerabilities.list", "vulnerabilityItems", "vulnerabilities"]);
  return mapEntries(list, (entry, taken) => {
    const id = firstText(entry, ["id", "cve", "uuid", "findingId"]) ?? `row-${taken}`;
    return {
      id,
      title: firstText(entry, ["title", "name", "description", "summary"]) ?? id,
      severity: firstText(entry, ["severity", "level", "risk", "priority"]) ?? "—",
      cve: firstText(entry, ["cve", "cveId"]) ?? null,
    };
  });
}

// "12 OK · 1 inv. · 87.3%": the non-zero counts and the score, or "—".
export function scaPolicyStatus(policy: JsonObject): string {
  const pieces: string[] = [];
  const pass = countOrZero(policy.pass);
  const fail = countOrZero(policy.fail);
  const invalid = countOrZero(policy.invalid);
  if (pass !== 0) pieces.push(`${pass} OK`);
  if (fail !== 0) pieces.push(`${fail} fail`);
  if (invalid !== 0) pieces.push(`${invalid} inv.`);
  const score = finiteNumber(policy.score);
  const scoreText = score !== undefined ? String(Math.round(score * 10) / 10) : (trimmedText(policy.score) ?? "");
  if (scoreText !== "") pieces.push(`${scoreText}%`);
  return pieces.length === 0 ? "—" : pieces.join(" · ");
}

function readComplianceItems(reply: JsonObject): ComplianceItem[] {
  const policies = valueAt(reply, "compliance.scaPolicies");
  if (Array.isArray(policies) && policies.length > 0) {
    const items = mapEntries(policies, (policy, taken) => {
      const title = firstText(policy, ["name", "policyId"]) ?? `policy-${taken}`;
      return { id: firstText(policy, ["policyId"]) ?? title, title, status: scaPolicyStatus(policy) };
    });
    if (items.length > 0) return items;
  }
  const list = firstNonEmptyList(reply, [
    "compliance.items",
    "compliance.checks",
    "compliance.list",
    "complianceFindings",
    "compliance",
  ]);
  return mapEntries(list, (entry, taken) => {
    const id = firstText(entry, ["id", "checkId", "ruleId"]) ?? `cmp-${taken}`;
    return {
      id,
      title: firstText(entry, ["title", "name", "check", "description"]) ?? id,
      status: firstText(entry, ["status", "result", "state", "outcome"]) ?? "—",
    };
  });
}

const k_server_error_text = "Server returned an error.";

export function readSecuritySummary(reply: JsonObject, now: number): SecuritySummaryState {
  if (reply.ok === false || (isSet(reply.error) && !isSet(reply.vulnerabilities))) {
    const message = typeof reply.error === "string" && reply.error.trim() !== "" ? reply.error : k_server_error_text;
    return { status: "error", message: cut(message, k_portal_message_max) };
  }
  const vulnerabilities = isObject(reply.vulnerabilities) ? reply.vulnerabilities : {};
  const compliance = isObject(reply.compliance) ? reply.compliance : {};
  const totals = isObject(compliance.totals) ? compliance.totals : {};
  const agent = reply.agent;
  const vulnerabilityItems = readVulnerabilityItems(reply);
  const complianceItems = readComplianceItems(reply);
  const hint = trimmedText(vulnerabilities.hint);
  return {
    status: "ok",
    checkedAt: now,
    wazuhAgentLinked: isObject(agent) && trimmedText(agent.id) !== undefined,
    vulnerabilities: {
      bySeverity: isObject(vulnerabilities.bySeverity) ? vulnerabilities.bySeverity : {},
      ...(hint !== undefined ? { hint } : {}),
      ...(vulnerabilityItems.length > 0 ? { items: vulnerabilityItems } : {}),
    },
    compliance: {
      totals: {
        pass: countOrZero(totals.pass),
        fail: countOrZero(totals.fail),
        invalid: countOrZero(totals.invalid),
        total: countOrZero(totals.total),
      },
      ...(complianceItems.length > 0 ? { items: complianceItems } : {}),
    },
  };
}

export function readNis2Summary(reply: JsonObject, now: number): Nis2SummaryState {
  const measures = mapEntries(firstNonEmptyList(reply, ["measures", "items", "controls"]), (entry, taken) => {
    const number = finiteNumber(entry.measureNumber);
    const n = number === undefined ? "" : String(Math.trunc(number));
    const id = firstText(entry, ["id", "measureId", "code"]) ?? (n !== "" ? n : `m-${taken}`);
    const score = finiteNumber(entry.score) ?? finiteNumber(entry.complianceScore) ?? null;
    return {
      id,
      title: firstText(entry, ["title", "name", "measure", "description"]) ?? (n !== "" ? `Measure ${n}` : id),
      score,
      status: firstText(entry, ["status", "result", "state"]) ?? (score !== null ? `${Math.round(score)}%` : "—"),
    };
  });
  const listed = Array.isArray(reply.measures) ? reply.measures.length : 0;
  const stated = finiteNumber(reply.measureCount);
  return {
    status: "ok",
    checkedAt: now,
    overallScore: finiteNumber(reply.overallScore) ?? 0,
    measureCount: Math.max(measures.length, listed, stated === undefined ? 0 : Math.max(0, Math.trunc(stated))),
    ...(measures.length > 0 ? { measures } : {}),
  };
}

// ------------------------------------------------------------------ polls

export async function pollDeviceStats(): Promise<DeviceStatsState> {
  const read = await readDeviceData(portalEndpoints.stats, "no_answer");
  switch (read.kind) {
    case "no_id":
      return { status: "error", message: "Cannot read device hardware ID." };
    case "unreadable":
      return { status: "error", message: "Failed to connect to the security telemetry server." };
    case "http":
      return { status: "error", message: read.message };
    case "ok":
      return readDeviceStats(read.reply, read.deviceId, Date.now());
  }
}

export async function pollSecuritySummary(): Promise<SecuritySummaryState> {
  const read = await readDeviceData(portalEndpoints.summary, "no_answer");
  switch (read.kind) {
    case "no_id":
      return { status: "error", message: "Cannot read hardware ID for security summary." };
    case "unreadable":
      return { status: "error", message: "Failed to load vulnerability/compliance summary." };
    case "http":
      return { status: "error", message: read.message };
    case "ok":
      return readSecuritySummary(read.reply, Date.now());
  }
}

export async function pollNis2Summary(): Promise<Nis2SummaryState> {
  const read = await readDeviceData(portalEndpoints.nis2Summary, "no_answer");
  switch (read.kind) {
    case "no_id":
      return { status: "unavailable", message: "Cannot read hardware ID for NIS2." };
    case "unreadable":
      return { status: "unavailable", message: "Failed to load NIS2 summary from portal." };
    case "http":
      return read.status === 404
        ? { status: "unavailable", message: "Device or org NIS2 data not found on portal.", code: 404 }
        : { status: "unavailable", message: read.message, code: read.status };
    case "ok":
      return readNis2Summary(read.reply, Date.now());
  }
}
