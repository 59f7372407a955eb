// Windowing for long lists: only the rows near the visible part of the
// scrolling ancestor are in the document, with spacers standing for the rest,
// so 15,000 signals cost what a screenful costs. Rows may differ in height:
// each rendered row is measured and unmeasured ones count at the estimate. A
// height belongs to its row (by the row's key), not to a position, so a new
// list that holds the same rows keeps them where they were.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";

export interface WindowedRows {
  start: number;
  end: number;
  padTop: number;
  padBottom: number;
  // The ref callback of the row at `index`, through which it is measured.
  measure: (index: number) => (element: HTMLElement | null) => void;
}

export interface WindowOptions {
  estimate: number;
  // How far beyond the visible part rows are kept, in pixels.
  overscan: number;
  // When the scroller's height is unknown (no layout yet), this many rows.
  initialRows: number;
}

function scrollParent(element: HTMLElement): HTMLElement | null {
  for (let el = element.parentElement; el; el = el.parentElement) {
    const overflow = getComputedStyle(el).overflowY;
    if (overflow === "auto" || overflow === "scroll") return el;
  }
  return null;
}

// First index whose end lies past `y` (offsets has count + 1 entries).
function indexAt(offsets: Float64Array, y: number): number {
  let lo = 0;
  let hi = offsets.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid + 1] > y) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

export function useWindowedRows(
  // One key per row, in the list's order; a new list gives a new array.
  keys: readonly string[],
  listRef: RefObject<HTMLElement | null>,
  { estimate, overscan, initialRows }: WindowOptions,
): WindowedRows {
  const count = keys.length;
  const heights = useRef<Map<string, number>>(new Map());
  const currentKeys = useRef(keys);
  useLayoutEffect(() => {
    currentKeys.current = keys;
  });
  const [version, setVersion] = useState(0);
  const [view, setView] = useState<{ top: number; height: number }>({ top: 0, height: 0 });
  const observer = useRef<ResizeObserver | null>(null);
  const elements = useRef<Map<number, HTMLElement>>(new Map());
  const pending = useRef(0);

  // Rows that left the list take their heights with them.
  useEffect(() => {
    const present = new Set(keys);
    for (const key of heights.current.keys()) if (!present.has(key)) heights.current.delete(key);
  }, [keys]);

  const bump = useCallback(() => {
    if (pending.current) return;
    pending.current = requestAnimationFrame(() => {
      pending.current = 0;
      setVersion((v) => v + 1);
    });
  }, []);

  useEffect(() => {
    if (typeof ResizeObserver === "undefined") return;
    observer.current = new ResizeObserver((entries) => {
      let changed = false;
      for (const entry of entries) {
        const el = entry.target as HTMLElement;
        const key = currentKeys.current[Number(el.dataset.index)];
        const h = el.offsetHeight;
        if (key !== undefined && h > 0 && heights.current.get(key) !== h) {
          heights.current.set(key, h);
          changed = true;
        }
      }
      if (changed) bump();
    });
    for (const el of elements.current.values()) observer.current.observe(el);
    return () => {
      observer.current?.disconnect();
      observer.current = null;
      if (pending.current) cancelAnimationFrame(pending.current);
      pending.current = 0;
    };
  }, [bump]);

  // Where the list stands in its scroller, on every scroll and resize.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    const scroller = scrollParent(list);
    let frame = 0;
    const read = () => {
      frame = 0;
      const viewportTop = scroller ? scroller.getBoundingClientRect().top : 0;
      const viewportHeight = scroller ? scroller.clientHeight : window.innerHeight;
      const top = viewportTop - list.getBoundingClientRect().top;
      setView((v) => (v.top === top && v.height === viewportHeight ? v : { top, height: viewportHeight }));
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(read);
    };
    read();
    const target: HTMLElement | Window = scroller ?? window;
    target.addEventListener("scroll", schedule, { passive: true });
    window.addEventListener("resize", schedule);
    return () => {
      target.removeEventListener("scroll", schedule);
      window.removeEventListener("resize", schedule);
      if (frame) cancelAnimationFrame(frame);
    };
  }, [listRef, count]);

  // The measured heights live in a ref so that measuring renders nothing by
  // itself; `version` tells the offsets that a measurement changed.
  const offsets = useMemo(() => {
    const o = new Float64Array(count + 1);
    // eslint-disable-next-line react-hooks/refs
    for (let i = 0; i < count; i++) o[i + 1] = o[i] + (heights.current.get(keys[i]) ?? estimate);
    return o;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [keys, count, estimate, version]);

  let start: number;
  let end: number;
  if (view.height <= 0) {
    start = 0;
    end = Math.min(count, initialRows);
  } else {
    start = count === 0 ? 0 : indexAt(offsets, Math.max(0, view.top - overscan));
    end = count === 0 ? 0 : Math.min(count, indexAt(offsets, view.top + view.height + overscan) + 1);
  }

  // One callback per index, kept, so that memoised rows stay as they are.
  const callbacks = useRef<Map<number, (element: HTMLElement | null) => void>>(new Map());
  const measure = useCallback((index: number) => {
    let callback = callbacks.current.get(index);
    if (!callback) {
      callback = (element: HTMLElement | null) => {
        const known = elements.current.get(index);
        if (known && known !== element) {
          observer.current?.unobserve(known);
          elements.current.delete(index);
        }
        if (element) {
          elements.current.set(index, element);
          observer.current?.observe(element);
        }
      };
      callbacks.current.set(index, callback);
    }
    return callback;
  }, []);

  return { start, end, padTop: offsets[start], padBottom: offsets[count] - offsets[end], measure };
}
