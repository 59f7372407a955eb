// Today's local date, which changes at local midnight. The ranges of the
// Signals page are counted in local days, and the feed keeps the object it
// shows while its answers stay the same, so a quiet night would otherwise
// leave them on yesterday.
import { useEffect, useState } from "react";
import { localDateText, nextLocalMidnight } from "./signalRules";

export function useLocalDay(): string {
  const [day, setDay] = useState(() => localDateText(Date.now()));
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout>;
    // Read afresh when the timer fires: a clock set back, or a computer that
    // slept through the night, finds the day it is, and the next midnight
    // from there.
    const schedule = () => {
      timer = setTimeout(() => {
        setDay(localDateText(Date.now()));
        schedule();
      }, nextLocalMidnight(Date.now()) - Date.now());
    };
    schedule();
    return () => clearTimeout(timer);
  }, []);
  return day;
}
