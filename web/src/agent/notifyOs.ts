// Operating-system notifications: at most one a minute, and only with the
// user's permission, asked once in the page's life.
import { notification } from "../native";

export const k_notification_title = "Orvexia";
const k_notification_gap_ms = 60_000;

let lastSentAt: number | null = null;
let permitted: Promise<boolean> | null = null;

async function askPermission(): Promise<boolean> {
  try {
    if (await notification.isPermissionGranted()) return true;
    return (await notification.requestPermission()) === "granted";
  } catch {
    return false;
  }
}

const tooSoon = () => lastSentAt !== null && Date.now() - lastSentAt < k_notification_gap_ms;

// Resolves once the notification was sent or dropped.
export async function notifyOs(title: string, body: string): Promise<void> {
  if (tooSoon()) return;
  permitted ??= askPermission();
  if (!(await permitted)) return;
  // Another notification may have gone out while the permission was asked.
  if (tooSoon()) return;
  lastSentAt = Date.now();
  try {
    notification.sendNotification({ title, body });
  } catch {
    // A notification that cannot be shown changes nothing.
  }
}

// For a fresh page in the tests: the memory lives as long as the page.
export function forgetNotificationMemory(): void {
  lastSentAt = null;
  permitted = null;
}
