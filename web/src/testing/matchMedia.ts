// A matchMedia for jsdom (which has none) that tests can steer: the colour-scheme
// preference and the viewport width, with change events to every list whose
// answer changes.
export type ColorScheme = "dark" | "light" | "no-preference";

interface Environment {
  colorScheme: ColorScheme;
  width: number;
}

const environment: Environment = { colorScheme: "dark", width: 1280 };
const lists = new Set<FakeMediaQueryList>();

function evaluate(query: string): boolean {
  return query
    .split(/\s+and\s+/i)
    .map((part) => part.trim().replace(/^\(|\)$/g, ""))
    .every((feature) => {
      const [name, raw] = feature.split(":").map((s) => s.trim());
      switch (name) {
        case "prefers-color-scheme":
          return environment.colorScheme === raw;
        case "min-width":
          return environment.width >= parseFloat(raw);
        case "max-width":
          return environment.width <= parseFloat(raw);
        default:
          return false;
      }
    });
}

class FakeMediaQueryList extends EventTarget implements MediaQueryList {
  readonly media: string;
  matches: boolean;
  onchange: ((this: MediaQueryList, ev: MediaQueryListEvent) => unknown) | null = null;

  constructor(media: string) {
    super();
    this.media = media;
    this.matches = evaluate(media);
  }

  addListener(listener: ((this: MediaQueryList, ev: MediaQueryListEvent) => unknown) | null): void {
    if (listener) this.addEventListener("change", listener as EventListener);
  }

  removeListener(listener: ((this: MediaQueryList, ev: MediaQueryListEvent) => unknown) | null): void {
    if (listener) this.removeEventListener("change", listener as EventListener);
  }

  refresh(): void {
    const next = evaluate(this.media);
    if (next === this.matches) return;
    this.matches = next;
    const event = Object.assign(new Event("change"), { matches: next, media: this.media }) as MediaQueryListEvent;
    this.onchange?.call(this, event);
    this.dispatchEvent(event);
  }
}

export function installMatchMedia(): void {
  window.matchMedia = (query: string) => {
    const list = new FakeMediaQueryList(query);
    lists.add(list);
    return list;
  };
}

function update(change: Partial<Environment>): void {
  Object.assign(environment, change);
  for (const list of lists) list.refresh();
}

// The operating system's colour-scheme preference.
export function setColorScheme(scheme: ColorScheme): void {
  update({ colorScheme: scheme });
}

// The window's inner width; also fires the window's resize event.
export function setViewportWidth(width: number): void {
  Object.defineProperty(window, "innerWidth", { value: width, configurable: true });
  update({ width });
  window.dispatchEvent(new Event("resize"));
}

export function resetMatchMedia(): void {
  lists.clear();
  Object.assign(environment, { colorScheme: "dark", width: 1280 });
}
