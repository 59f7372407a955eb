import { vi } from "vitest";

// Local storage as a web view may hand it out: every read and write throws
// ("throwing"), or the storage object itself cannot be had ("unavailable").
export function breakStorage(how: "throwing" | "unavailable" = "throwing"): void {
  const denied = () => {
    throw new DOMException("The operation is insecure.", "SecurityError");
  };
  if (how === "unavailable") {
    vi.spyOn(window, "localStorage", "get").mockImplementation(denied);
    return;
  }
  vi.spyOn(Storage.prototype, "getItem").mockImplementation(denied);
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(denied);
  vi.spyOn(Storage.prototype, "removeItem").mockImplementation(denied);
}

// Only writes throw (a full storage): reads still answer.
export function makeStorageFull(): void {
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
    throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
  });
}

export function seedStorage(values: Record<string, string>): void {
  for (const [key, value] of Object.entries(values)) window.localStorage.setItem(key, value);
}
