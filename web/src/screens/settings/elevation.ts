// Which elevation line the Settings page shows, once the native side has
// answered: none for a boot-safe start without rights, whose relay is skipped
// on purpose.
export interface ElevationRead {
  elevated: boolean;
  bootSafeLaunch: boolean;
}

export type ElevationLine = "admin" | "limited" | null;

export function elevationLine(read: ElevationRead | null): ElevationLine {
  if (read === null) return null;
  if (read.elevated) return "admin";
  return read.bootSafeLaunch ? null : "limited";
}
