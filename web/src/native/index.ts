// The page's one door to native code: the program's commands, its events, and
// the framework functions the page is granted (window controls, the save
// dialog, file writing, notifications, the URL opener). Nothing else in the
// page touches the host object.
import { currentHost, k_missing_host, type Unlisten } from "./hostBridge";
import type { CommandName, NativeEventName, PortalCommand, PortalHttpResult, PortalJsonResult } from "./commands";

export type * from "./commands";
export type { Unlisten } from "./hostBridge";
export { rejectionText } from "./rejectionText";

type Args = Record<string, unknown>;

function call<T>(name: string, args: Args): Promise<T> {
  const host = currentHost();
  if (!host) return Promise.reject(k_missing_host);
  return host.invoke(name, args) as Promise<T>;
}

// Calls one of the program's commands with its camelCase argument object
// (commands without arguments get {}); resolves with the command's JSON value
// and rejects with its error text.
export function invoke<T = unknown>(command: CommandName, args: Args = {}): Promise<T> {
  return call<T>(command, args);
}

// A portal command: resolves with {status, body} for every HTTP status, 2xx or
// not; rejects only when no reply could be had (the transport's text).
export async function invokePortal(command: PortalCommand, args: Args): Promise<PortalHttpResult> {
  return invokePortalAnswer(command, await call<unknown>(command, args));
}

function invokePortalAnswer(command: PortalCommand, answer: unknown): PortalHttpResult {
  if (typeof answer === "object" && answer !== null) {
    const { status, body } = answer as { status?: unknown; body?: unknown };
    if (typeof status === "number") {
      return { status, body: typeof body === "string" ? body : "" };
    }
  }
  throw `${command}: the answer is not a portal reply`;
}

// A signed read whose body the page reads as JSON: a body that is JSON comes
// parsed, with the answer, as `json`, so a large reply is parsed once.
export async function invokePortalJson(command: "portal_http_get", args: Args): Promise<PortalJsonResult> {
  const answer = await call<unknown>(command, { ...args, jsonBody: true });
  if (typeof answer === "object" && answer !== null && "json" in answer) {
    const { status, json } = answer as { status?: unknown; json: unknown };
    if (typeof status === "number") return { status, body: "", json };
  }
  return invokePortalAnswer(command, answer);
}

// Listens to a native event; the returned function ends the listening.
export function listen<T = unknown>(event: NativeEventName, handler: (payload: T) => void): Unlisten {
  const host = currentHost();
  if (!host) return () => {};
  return host.listen(event, handler as (payload: unknown) => void);
}

function windowControl<T = void>(operation: string): Promise<T> {
  const host = currentHost();
  if (!host) return Promise.reject(k_missing_host);
  return host.windowControl(operation) as Promise<T>;
}

// The frameless window's own title bar.
export const appWindow = {
  isMaximized: () => windowControl<boolean>("is-maximized").then((maximized) => maximized === true),
  onResized(handler: () => void): Unlisten {
    window.addEventListener("resize", handler);
    return () => window.removeEventListener("resize", handler);
  },
  minimize: () => windowControl("minimize"),
  toggleMaximize: () => windowControl("toggle-maximize"),
  // The drag area's double-click: only a resizable window changes its size.
  internalToggleMaximize: () => windowControl("internal-toggle-maximize"),
  close: () => windowControl("close"),
  // The drag region of the title bar: the host moves the window with the pointer.
  startDragging: () => windowControl("start-drag"),
};

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: { name: string; extensions: string[] }[];
}

export const dialog = {
  // The chosen path, or null when the user cancels.
  save: (options: SaveDialogOptions): Promise<string | null> => call<string | null>("dialog|save", { ...options }),
};

export const fs = {
  // Writes a path chosen in the save dialog.
  writeFile: (path: string, data: Uint8Array): Promise<void> =>
    call<null>("fs|write_file", { path, contentsB64: bytesToBase64(data) }).then(() => undefined),
};

export const notification = {
  isPermissionGranted: (): Promise<boolean> => call<boolean>("notification|is_permission_granted", {}),
  // "granted" when notifications may be shown.
  requestPermission: (): Promise<string> => call<string>("notification|request_permission", {}),
  // Fire and forget, as the framework's own: a failure goes to the console only.
  sendNotification(options: { title: string; body: string }): void {
    call<null>("notification|notify", { title: options.title, body: options.body }).catch((e: unknown) =>
      console.warn("[orvexia] notification failed:", e),
    );
  },
};

export const opener = {
  // Opens the URL in the default browser (mailto:, tel:, http: and https: only).
  openUrl: (url: string): Promise<void> => call<null>("opener|open_url", { url }).then(() => undefined),
};

// Standard padded Base64 of the bytes.
export function bytesToBase64(data: Uint8Array): string {
  let binary = "";
  const slice = 0x8000;
  for (let i = 0; i < data.length; i += slice) {
    binary += String.fromCharCode(...data.subarray(i, i + slice));
  }
  return btoa(binary);
}
