// The portal's client API, through which a signed-in organisation manager reads
// and edits the organisation's data. Its requests carry the manager's bearer
// token (added by the native side), never the device's signature.
import { invokePortal } from "../native";
import { portalApiBase } from "./endpoints";
import { isObject, parseJson, trimmedText } from "./replyFields";

export interface ClientApiResult {
  status: number;
  // The body text; empty when there was none.
  text: string;
  // The body parsed as JSON; null when it is empty after trimming or not JSON.
  json: unknown;
}

export interface ClientApiOptions {
  method?: string;
  // Sent as its JSON text.
  body?: unknown;
  managerToken?: string;
  // No bearer token at all, not even the one the native side keeps.
  skipManagerAuth?: boolean;
}

export function clientApiUrl(path: string): string {
  return `${portalApiBase()}/client${path.startsWith("/") ? path : `/${path}`}`;
}

// One request through the native pass-through. The native side reads a null
// token as "the token I keep" and an empty one as "no token", so a request that
// must go without authentication names the empty token. A rejected command (no
// reply) rejects with its text.
export async function clientApiRequest(url: string, options: ClientApiOptions = {}): Promise<ClientApiResult> {
  const method = (options.method ?? "GET").toUpperCase();
  const managerToken = options.skipManagerAuth ? "" : (options.managerToken ?? null);
  const reply = await invokePortal("portal_http_client_api", {
    url,
    method,
    body: options.body === undefined ? null : JSON.stringify(options.body),
    managerToken,
  });
  const text = reply.body;
  const json = text.trim() === "" ? null : (parseJson(text) ?? null);
  return { status: reply.status, text, json };
}

// The code a failed reply stands for: the portal's own error or message text,
// else one derived from the status.
export function clientApiErrorCode(result: ClientApiResult): string {
  if (isObject(result.json)) {
    const portalText = trimmedText(result.json.error) ?? trimmedText(result.json.message);
    if (portalText !== undefined) return portalText;
  }
  if (result.status === 401) return "session_expired";
  if (result.status === 403) return "forbidden";
  return `http_${result.status}`;
}
