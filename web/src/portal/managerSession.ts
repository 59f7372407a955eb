// The organisation manager's session: sign-in and sign-out at the portal, and
// the session kept across starts. The token lives only in the native side's
// protected file; the page keeps the session's description (who, which
// organisation) beside it in local storage.
import { invoke } from "../native";
import { readStored, removeStored, writeStored } from "../storage/localStore";
import { clientApiRequest, clientApiUrl, type ClientApiResult } from "./clientApi";
import { isObject, parseJson, type JsonObject } from "./replyFields";

export const k_manager_session_meta_key = "orvexia_manager_session_meta";

export interface ManagerSession {
  token: string;
  // As the portal sent them; a sign-in reply without one gives an empty object.
  user: JsonObject;
  organization: JsonObject;
}

const objectOrEmpty = (value: unknown): JsonObject => (isObject(value) ? value : {});

// The token the native side keeps, trimmed; null when none (or it cannot be read).
async function readStoredToken(): Promise<string | null> {
  try {
    const token = await invoke<unknown>("read_manager_session_token");
    const trimmed = typeof token === "string" ? token.trim() : "";
    return trimmed === "" ? null : trimmed;
  } catch {
    return null;
  }
}

export async function managerLogin(email: string, password: string): Promise<ManagerSession> {
  // An old token still kept must not travel with a new sign-in.
  const reply = await clientApiRequest(clientApiUrl("/desktop-auth/login"), {
    method: "POST",
    body: { email: email.trim(), password },
    skipManagerAuth: true,
  });
  if (reply.status !== 200 || !isObject(reply.json)) {
    const error = isObject(reply.json) ? reply.json.error : undefined;
    throw new Error(typeof error === "string" && error !== "" ? error : "login_failed");
  }
  const token = typeof reply.json.token === "string" ? reply.json.token.trim() : "";
  if (token === "") throw new Error("login_failed");
  await invoke("store_manager_session_token", { token });
  writeStored(k_manager_session_meta_key, JSON.stringify({ user: reply.json.user, organization: reply.json.organization }));
  return { token, user: objectOrEmpty(reply.json.user), organization: objectOrEmpty(reply.json.organization) };
}

// Tells the portal when a token is kept (its answer does not matter), then
// forgets the session. A token that cannot be deleted fails the sign-out.
export async function managerLogout(): Promise<void> {
  const token = await readStoredToken();
  if (token !== null) {
    try {
      await clientApiRequest(clientApiUrl("/desktop-auth/logout"), { method: "POST", managerToken: token });
    } catch {
      // Signed out here whatever the portal makes of it.
    }
  }
  await invoke("store_manager_session_token", { token: null });
  removeStored(k_manager_session_meta_key);
}

// The kept session, when both the token and a usable description are there.
export async function restoreManagerSession(): Promise<ManagerSession | null> {
  const token = await readStoredToken();
  if (token === null) return null;
  const stored = readStored(k_manager_session_meta_key);
  if (stored === null) return null;
  const meta = parseJson(stored);
  if (!isObject(meta) || !isObject(meta.user) || !isObject(meta.organization)) return null;
  if (!hasValue(meta.user.email) || !hasValue(meta.organization.id)) return null;
  return { token, user: meta.user, organization: meta.organization };
}

const hasValue = (value: unknown): boolean => value !== undefined && value !== null && value !== "";

export interface ManagerApiOptions {
  method?: string;
  body?: unknown;
  token?: string;
}

// A request of the signed-in manager: the given token, else the kept session's;
// without either it fails with not_authenticated and sends nothing.
export async function managerApiCall(path: string, options: ManagerApiOptions = {}): Promise<ClientApiResult> {
  const given = options.token?.trim();
  const token = given ? given : (await restoreManagerSession())?.token;
  if (!token) throw new Error("not_authenticated");
  return clientApiRequest(clientApiUrl(path), { method: options.method, body: options.body, managerToken: token });
}
