// What the desktop host puts into the page before any of the page's scripts run
// (the agent's web view; a fake in the tests). Only the native door reads it.
export type Unlisten = () => void;

export interface HostBridge {
  // Resolves with the command's JSON value; rejects with its error text.
  invoke(command: string, args: unknown): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
  // "minimize", "toggle-maximize", "internal-toggle-maximize", "close",
  // "start-drag"; "is-maximized" resolves with a boolean.
  windowControl(operation: string): Promise<unknown>;
}

declare global {
  interface Window {
    __orvexia?: HostBridge;
  }
}

export const k_missing_host = "native host not available";

// Read at every call, so a host installed after this module loaded is found.
export function currentHost(): HostBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__orvexia;
}
