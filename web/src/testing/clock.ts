import { act } from "@testing-library/react";
import { vi } from "vitest";

// Fake timers for the page's loops: timeouts, intervals, animation frames and
// both clocks, starting at `start` (local time in Europe/Sofia when no offset
// is written).
export function startFakeClock(start: string | number | Date = "2026-03-02T10:00:00"): void {
  vi.useFakeTimers({
    now: new Date(start),
    toFake: [
      "setTimeout",
      "clearTimeout",
      "setInterval",
      "clearInterval",
      "Date",
      "requestAnimationFrame",
      "cancelAnimationFrame",
      "performance",
    ],
  });
}

// Moves the fake clock on, running every timer due and the promises they start,
// inside act so React applies the state they set.
export async function advance(ms: number): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

// Lets pending native answers arrive (they come back over several promise hops).
export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
  });
}
