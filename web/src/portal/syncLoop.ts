// The sync loop of the agent context: one silent attempt at once, then one
// every 180 s after a success and a growing wait after failures, with an OS
// notification when the connection is lost and when it comes back.
import { endEnrolmentAfterNotFound } from "./enrollment";
import { runPortalSync } from "./runPortalSync";
import { isTransientForLoop } from "./syncState";
import type { SyncOutcome } from "./syncReply";

export const k_sync_period_ms = 180_000;
const k_backoff_ms = [10_000, 20_000, 40_000, 60_000, 120_000];
const k_max_failures = 20;

// What the loop remembers across restarts (a language change restarts it).
export interface SyncLoopMemory {
  // Consecutive failures that were not passing ones, 0 to 20.
  failures: number;
  connected: boolean;
}

export function newSyncLoopMemory(): SyncLoopMemory {
  return { failures: 0, connected: true };
}

export interface SyncLoopHooks {
  // Folds the outcome into the shared sync state.
  fold(outcome: SyncOutcome): void;
  // A successful attempt: the last-check time becomes now.
  onSuccess(): void;
  notify(body: string): void;
  texts: { reconnected: string; disconnected: string };
}

export function nextSyncDelay(outcome: SyncOutcome, failures: number): number {
  if (outcome.ok) return k_sync_period_ms;
  return Math.min(k_sync_period_ms, k_backoff_ms[Math.min(failures, k_backoff_ms.length - 1)]);
}

// Starts the loop; the returned function stops it, cancels its timer and drops
// the result of an attempt still under way.
export function portalSyncLoop(memory: SyncLoopMemory, hooks: SyncLoopHooks): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const attempt = async () => {
    timer = undefined;
    const outcome = await runPortalSync({ silent: true });
    if (stopped) return;
    hooks.fold(outcome);
    if (outcome.ok) {
      memory.failures = 0;
      hooks.onSuccess();
      if (!memory.connected) hooks.notify(hooks.texts.reconnected);
      memory.connected = true;
    } else if (!isTransientForLoop(outcome)) {
      memory.failures = Math.min(k_max_failures, memory.failures + 1);
      if (memory.connected) hooks.notify(hooks.texts.disconnected);
      memory.connected = false;
    }
    if (!outcome.ok && outcome.status === 404) {
      stopped = true;
      endEnrolmentAfterNotFound();
      return;
    }
    timer = setTimeout(attempt, nextSyncDelay(outcome, memory.failures));
  };

  void attempt();
  return () => {
    stopped = true;
    if (timer !== undefined) clearTimeout(timer);
  };
}
