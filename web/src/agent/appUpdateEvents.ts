// The native start-up check tells of an application update once per process,
// about a minute after the start. On a first run the terms and the activation
// are usually still open then, and the agent state that shows the notice does
// not exist yet; after a de-enrolment it is gone again. So the page listens from
// its first line, before anything is drawn, and keeps the last announcement
// here for the agent state to take up whenever it mounts.
import { listen, type Unlisten, type UpdateInfo } from "../native";

// Called with each announcement, the one kept from before the subscription
// first. `claimNotification` answers true once per announcement: one
// operating-system notification for it, however often it is taken up.
export type AppUpdateHandler = (info: UpdateInfo, claimNotification: () => boolean) => void;

interface Announcement {
  info: UpdateInfo;
  notified: boolean;
}

let last: Announcement | null = null;
const handlers = new Set<AppUpdateHandler>();

function deliver(announcement: Announcement, handler: AppUpdateHandler): void {
  handler(announcement.info, () => {
    if (announcement.notified) return false;
    announcement.notified = true;
    return true;
  });
}

// For the page's main script; the returned function ends the listening.
export function listenForAppUpdates(): Unlisten {
  return listen<UpdateInfo>("update-available", (info) => {
    const announcement: Announcement = { info, notified: false };
    last = announcement;
    for (const handler of [...handlers]) deliver(announcement, handler);
  });
}

// The returned function ends the subscription.
export function onAppUpdate(handler: AppUpdateHandler): () => void {
  handlers.add(handler);
  if (last !== null) deliver(last, handler);
  return () => {
    handlers.delete(handler);
  };
}

// For the tests: the page's lifetime starts again.
export function forgetAppUpdates(): void {
  last = null;
  handlers.clear();
}
