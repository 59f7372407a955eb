// The one module of the page that talks to the native side. Everything else
// receives a NativeBridge, so tests can hand in a fake.

export type Unlisten = () => void;

export interface NativeBridge {
  // Calls a named command; resolves with its JSON value, rejects with its error text.
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  // Listens to an event of the native side; the payload arrives as parsed data.
  listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten;
  // Window controls of the frameless window ("minimize", "toggle-maximize", "close",
  // "start-drag").
  windowControl(operation: string): Promise<void>;
}

// What the desktop host puts into the page before any of its scripts run.
interface HostBridge {
  invoke(command: string, args: unknown): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
  windowControl(operation: string): Promise<void>;
}

declare global {
  interface Window {
    __orvexia?: HostBridge;
  }
}

const missingHost = "native host not available";

export function nativeBridge(host: HostBridge | undefined = window.__orvexia): NativeBridge {
  return {
    invoke<T>(command: string, args: Record<string, unknown> = {}) {
      if (!host) return Promise.reject(missingHost);
      return host.invoke(command, args) as Promise<T>;
    },
    listen<T>(event: string, handler: (payload: T) => void) {
      if (!host) return () => {};
      return host.listen(event, handler as (payload: unknown) => void);
    },
    windowControl(operation: string) {
      if (!host) return Promise.reject(missingHost);
      return host.windowControl(operation);
    },
  };
}
