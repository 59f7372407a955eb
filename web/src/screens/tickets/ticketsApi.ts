// The support tickets this device opened through the portal: the list, one
// ticket with its comments, and a new ticket. Tickets live in the portal only.
import { invokePortal, rejectionText, type PortalHttpResult } from "../../native";
import { portalEndpoints } from "../../portal/endpoints";
import { portalSignedGet } from "../../portal/portalReads";
import { isObject, parseJson, type JsonObject } from "../../portal/replyFields";

export interface TicketSummary {
  id: string;
  title: string;
  status: string;
  priority: string;
  createdAt: string;
  commentCount: number;
}

export interface TicketComment {
  id: string;
  fromAdmin: boolean;
  createdAt: string;
  message: string;
}

export interface Ticket {
  title: string;
  status: string;
  priority: string;
  createdAt: string;
  description: string;
  comments: TicketComment[];
}

// Portal fields shown as text: a text as it is, a number written out, else empty.
function text(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return "";
}

function readSummary(item: JsonObject): TicketSummary {
  const count = item.commentCount;
  return {
    id: text(item.id),
    title: text(item.title),
    status: text(item.status),
    priority: text(item.priority),
    createdAt: text(item.createdAt),
    commentCount: typeof count === "number" && Number.isFinite(count) ? count : 0,
  };
}

function readTicket(item: JsonObject): Ticket {
  const comments = Array.isArray(item.comments) ? item.comments.filter(isObject) : [];
  return {
    title: text(item.title),
    status: text(item.status),
    priority: text(item.priority),
    createdAt: text(item.createdAt),
    description: text(item.description),
    comments: comments.map((c) => ({
      id: text(c.id),
      fromAdmin: c.fromAdmin === true,
      createdAt: text(c.createdAt),
      message: text(c.message),
    })),
  };
}

const is2xx = (status: number) => status >= 200 && status <= 299;

// The list; rejects with "HTTP <status>", "Invalid JSON" or the command's error.
export async function fetchTickets(deviceId: string): Promise<TicketSummary[]> {
  let reply: PortalHttpResult;
  try {
    reply = await portalSignedGet(portalEndpoints.tickets(deviceId), deviceId);
  } catch (e) {
    throw new Error(rejectionText(e, "request failed"), { cause: e });
  }
  if (!is2xx(reply.status)) throw new Error(`HTTP ${reply.status}`);
  const body = parseJson(reply.body);
  if (body === undefined) throw new Error("Invalid JSON");
  const list = isObject(body) && Array.isArray(body.tickets) ? body.tickets : [];
  return list.filter(isObject).map(readSummary);
}

// The ticket, or null for any failure.
export async function fetchTicket(ticketId: string, deviceId: string): Promise<Ticket | null> {
  try {
    const reply = await portalSignedGet(portalEndpoints.ticket(ticketId), deviceId);
    if (!is2xx(reply.status)) return null;
    const body = parseJson(reply.body);
    return isObject(body) && isObject(body.ticket) ? readTicket(body.ticket) : null;
  } catch {
    return null;
  }
}

// The page's JSON POST.
export function postPortalJson(url: string, value: unknown): Promise<PortalHttpResult> {
  return invokePortal("portal_http_post_json", { url, body: JSON.stringify(value) });
}

// JavaScript's truthiness, as the portal's `ok` is read.
function truthy(value: unknown): boolean {
  return value !== false && value !== null && value !== 0 && value !== "" && value !== undefined;
}

// True only for a 2xx reply whose JSON body has a truthy `ok`.
export async function createTicket(deviceId: string, title: string, description: string): Promise<boolean> {
  try {
    const reply = await postPortalJson(portalEndpoints.createTicket(), { deviceId, title, description });
    if (!is2xx(reply.status)) return false;
    const body = parseJson(reply.body);
    return isObject(body) && truthy(body.ok);
  } catch {
    return false;
  }
}
