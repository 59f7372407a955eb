// Today's local date, which changes at local midnight. The ranges of the
// Signals page are counted in local days, and the feed keeps the object it
// shows while its answers stay the same, so a quiet night would otherwise
// leave them on yesterday.
import { useEffect, useState } from "react";
import { localDateText, nextLocalMidnight } from "./signalRules";

// `onDelivery` tells of each delivery of the feed (its subscribe call).
export function useLocalDay(onDelivery: (listener: () => void) => () => void): string {
  const [day, setDay] = useState(() => localDateText(Date.now()));
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    // A timer counts no time the computer slept, and the clock can be set
    // either way: the day is read afresh at the midnight the timer was set
    // for, and also whenever the window is shown or focused again or the feed
    // answers, each time with the next midnight counted from there.
    const check = () => {
      setDay(localDateText(Date.now()));
      clearTimeout(timer);
      timer = setTimeout(check, nextLocalMidnight(Date.now()) - Date.now());
    };
    timer = setTimeout(check, nextLocalMidnight(Date.now()) - Date.now());
    const stopDeliveries = onDelivery(check);
    document.addEventListener("visibilitychange", check);
    window.addEventListener("focus", check);
    return () => {
      clearTimeout(timer);
      stopDeliveries();
      document.removeEventListener("visibilitychange", check);
      window.removeEventListener("focus", check);
    };
  }, [onDelivery]);
  return day;
}
