// What the native USB monitor reports right now: the connected storage devices
// and whether monitoring is on. Read at once, every 30 seconds and on request,
// while the panel is shown.
import { LoaderCircle, RefreshCw, Shield, TriangleAlert, Usb } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, rejectionText, type UsbStatus, type UsbStorageDevice } from "../../native";
import { useSettings } from "../../settings/SettingsProvider";

export const k_usb_poll_ms = 30_000;

// "OK" and "Unknown" say nothing a user needs; any other status is shown.
export function usbDeviceNote(status: string | null | undefined): string | null {
  const text = (status ?? "").trim();
  return text === "" || text === "OK" || text === "Unknown" ? null : text;
}

const devicesOf = (status: UsbStatus): UsbStorageDevice[] =>
  Array.isArray(status.connected_storage_devices) ? status.connected_storage_devices : [];

export function UsbStatusPanel() {
  const { t, mutedTextClass } = useSettings();
  const [status, setStatus] = useState<UsbStatus | null>(null);
  const [answered, setAnswered] = useState(false);
  const alive = useRef(true);

  const load = useCallback(() => {
    invoke<UsbStatus>("get_usb_status").then(
      (next) => {
        if (!alive.current) return;
        if (next !== null && typeof next === "object") setStatus(next);
        setAnswered(true);
      },
      (e) => {
        console.warn("[orvexia] USB status:", rejectionText(e, "get_usb_status failed"));
        if (alive.current) setAnswered(true);
      },
    );
  }, []);

  useEffect(() => {
    alive.current = true;
    load();
    const timer = setInterval(load, k_usb_poll_ms);
    return () => {
      alive.current = false;
      clearInterval(timer);
    };
  }, [load]);

  const frame = "light:border-zinc-200 light:bg-zinc-50 dark:border-zinc-800 dark:bg-zinc-950/40";
  if (!answered) {
    return (
      <div data-testid="usb-panel" className={`flex items-center gap-2 rounded-xl border px-4 py-3 text-sm ${frame} ${mutedTextClass}`}>
        <LoaderCircle aria-hidden className="h-4 w-4 animate-spin" />
        {t("header.ipLoading")}
      </div>
    );
  }

  const active = status?.policy_active === true;
  const devices = status !== null ? devicesOf(status) : [];
  const n = devices.length;
  // An empty list means "nothing plugged in" only after a scan that ran; a
  // status that could not be read at all says nothing either.
  const scan = status === null ? "failed" : (status.last_scan ?? "ok");
  const scanNote =
    active && scan === "failed" ? t("usb.scanFailed") : active && scan === "none" && n === 0 ? t("usb.scanPending") : null;
  const body = status === null ? null : active ? t("usb.bodyMonitoringIdle") : t("usb.bodyMonitoringOff");
  const badgeOn = "light:border-emerald-300 light:bg-emerald-50 light:text-emerald-800 dark:border-emerald-500/40 dark:bg-emerald-500/10 dark:text-emerald-300";
  const badgeOff = "light:border-amber-300 light:bg-amber-50 light:text-amber-800 dark:border-amber-500/40 dark:bg-amber-500/10 dark:text-amber-300";
  const detected = "light:border-sky-300 light:bg-sky-50 light:text-sky-800 dark:border-sky-500/40 dark:bg-sky-500/10 dark:text-sky-300";
  const row = "light:border-zinc-200 light:bg-white dark:border-zinc-800 dark:bg-zinc-900/60";
  return (
    <div data-testid="usb-panel" className={`flex flex-col gap-2 rounded-xl border p-3 ${frame}`}>
      {n > 0 ? (
        <ul className="flex flex-col gap-1.5">
          {devices.map((device, i) => {
            const note = usbDeviceNote(device.status);
            return (
              <li
                key={device.device_id || `usb-${i}`}
                data-testid="usb-device"
                className={`flex items-center gap-3 rounded-lg border px-3 py-2 ${row}`}
              >
                <Usb aria-hidden className={`h-4 w-4 shrink-0 ${mutedTextClass}`} />
                <div className="min-w-0 flex-1">
                  <div className="truncate text-sm font-medium" title={device.name}>
                    {device.name}
                  </div>
                  {note !== null && <div className={`truncate text-xs ${mutedTextClass}`}>{note}</div>}
                </div>
                <span className={`shrink-0 rounded-full border px-2 py-0.5 text-xs font-medium ${detected}`}>
                  {t("usb.detectedLabel")}
                </span>
              </li>
            );
          })}
        </ul>
      ) : null}
      {status === null || scanNote !== null ? (
        <div
          className={`flex items-start gap-2 px-1 text-sm ${
            scan === "failed" ? ("light:text-amber-800 dark:text-amber-300") : mutedTextClass
          }`}
        >
          {scan === "failed" ? (
            <TriangleAlert aria-hidden className="mt-0.5 h-4 w-4 shrink-0" />
          ) : (
            <LoaderCircle aria-hidden className="mt-0.5 h-4 w-4 shrink-0 animate-spin" />
          )}
          <p>{scanNote ?? t("usb.scanFailed")}</p>
        </div>
      ) : (
        n === 0 && (
          <div className={`flex items-start gap-2 px-1 text-sm ${mutedTextClass}`}>
            <Shield aria-hidden className="mt-0.5 h-4 w-4 shrink-0" />
            <p>{body}</p>
          </div>
        )
      )}
      <div className="flex flex-wrap items-center gap-x-3 gap-y-1.5 px-1">
        {status !== null && (
          <span data-testid="usb-badge" className={`rounded-full border px-2 py-0.5 text-xs font-medium ${active ? badgeOn : badgeOff}`}>
            {active ? t("usb.badge") : t("usb.badgeOff")}
          </span>
        )}
        {n > 0 && (
          <span className={`text-xs font-medium light:text-red-600 dark:text-red-400`}>
            {n === 1 ? t("usb.devicesDetectedSingle") : t("usb.devicesDetectedPlural", { n })}
          </span>
        )}
        <button
          type="button"
          title={t("usb.refreshTitle")}
          aria-label={t("usb.refreshTitle")}
          onClick={load}
          className={`ml-auto rounded-lg p-1.5 transition-colors focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent ${
            "light:text-zinc-500 light:hover:bg-zinc-200 light:hover:text-zinc-900 dark:text-zinc-400 dark:hover:bg-zinc-800 dark:hover:text-zinc-100"
          }`}
        >
          <RefreshCw aria-hidden className="h-4 w-4" />
        </button>
      </div>
    </div>
  );
}
