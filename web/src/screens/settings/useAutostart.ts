// The autostart switches of the Settings page. Autostart lives on the native
// side: both switches are read from there each time the page opens, and the
// start-with-Windows switch moves only once the native side has done it.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../../native";
import type { ElevationRead } from "./elevation";

export interface AutostartState {
  enabled: boolean;
  startInTray: boolean;
  busy: boolean;
  failed: boolean;
  elevation: ElevationRead | null;
  setEnabled: (on: boolean) => void;
  setStartInTray: (on: boolean) => void;
}

export function useAutostart(): AutostartState {
  const [enabled, setEnabledState] = useState(false);
  const [startInTray, setStartInTrayState] = useState(false);
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const [elevation, setElevation] = useState<ElevationRead | null>(null);
  const alive = useRef(true);
  // The tray preference as the autostart request needs it, even when a
  // start-in-tray change is still being sent.
  const trayNow = useRef(false);

  useEffect(() => {
    alive.current = true;
    const ignore = () => {};
    invoke<unknown>("get_autostart_enabled").then((on) => alive.current && setEnabledState(Boolean(on)), ignore);
    invoke<unknown>("get_autostart_start_in_tray").then((on) => {
      if (!alive.current) return;
      trayNow.current = Boolean(on);
      setStartInTrayState(Boolean(on));
    }, ignore);
    invoke<Partial<ElevationRead> | null>("get_elevation_status").then((read) => {
      if (alive.current) setElevation({ elevated: Boolean(read?.elevated), bootSafeLaunch: Boolean(read?.bootSafeLaunch) });
    }, ignore);
    return () => {
      alive.current = false;
    };
  }, []);

  const setEnabled = useCallback((on: boolean) => {
    setBusy(true);
    setFailed(false);
    invoke("set_autostart_enabled", { enabled: on, startInTrayOnLogin: on ? trayNow.current : false })
      .then(
        () => {
          if (!alive.current) return;
          setEnabledState(on);
          if (!on) {
            trayNow.current = false;
            setStartInTrayState(false);
          }
        },
        () => alive.current && setFailed(true),
      )
      .finally(() => alive.current && setBusy(false));
  }, []);

  // The switch moves at once and stays where the user put it, even when the
  // native side refuses; the error text says so.
  const setStartInTray = useCallback((on: boolean) => {
    trayNow.current = on;
    setStartInTrayState(on);
    setFailed(false);
    invoke("set_autostart_start_in_tray", { enabled: on }).catch(() => alive.current && setFailed(true));
  }, []);

  return { enabled, startInTray, busy, failed, elevation, setEnabled, setStartInTray };
}
