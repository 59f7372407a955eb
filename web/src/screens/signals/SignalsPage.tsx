// The Signals page: the live feed's alerts narrowed to a date range and a
// severity band, sorted, exported as a PDF report, and for the signals worth it
// a link to the portal's new-risk form.
import { CalendarRange, ChevronDown, FileDown, LoaderCircle } from "lucide-react";
import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useAgent } from "../../agent/AgentProvider";
import type { Translate } from "../../i18n/translate";
import { formatDateTime } from "../../i18n/dateTime";
import { riskFormUrl } from "../../portal/endpoints";
import { openExternalUrl } from "../../portal/externalUrl";
import type { SignalEvent } from "../../portal/liveSignals";
import { useSettings } from "../../settings/SettingsProvider";
import { ChoiceGroup, PageHeader, SurfaceCard } from "../../ui";
import { exportSignalsPdf, repaint } from "./exportSignalsPdf";
import { SignalRow } from "./SignalRow";
import {
  defaultSignalRange,
  presetOfMode,
  presetSignalRange,
  rangeHintFigures,
  signalListStages,
  type DateRange,
  type RangeMode,
  type SeverityFilter,
  type SortKey,
} from "./signalRules";
import {
  k_severity_label_keys,
  k_sort_label_keys,
  newExportRef,
  readReportInputsDevice,
  signalsPdfRequest,
} from "./signalsPdfRequest";
import { useLocalDay } from "./useLocalDay";
import { useWindowedRows } from "./useWindowedRows";

const k_no_events: readonly SignalEvent[] = [];

const k_presets: readonly { mode: RangeMode; key: string }[] = [
  { mode: "preset-7", key: "logs.preset7d" },
  { mode: "preset-30", key: "logs.preset30d" },
  { mode: "preset-90", key: "logs.preset90d" },
  { mode: "preset-all", key: "logs.presetAll" },
];

export function SignalsPage() {
  return <SignalsView windowed />;
}

// `windowed` false renders every row: only the benchmark's peer asks for that.
export function SignalsView({ windowed }: { windowed: boolean }) {
  const { liveEvents, onLiveEventsDelivered } = useAgent();
  const { t, language, resolvedDark, mutedTextClass, inputClass } = useSettings();
  const titleId = useId();
  const events = liveEvents.status === "ok" ? liveEvents.events : k_no_events;

  const [explicit, setExplicit] = useState<DateRange | null>(null);
  const [mode, setMode] = useState<RangeMode>("computed");
  const [sort, setSort] = useState<SortKey>("time_desc");
  const [severity, setSeverity] = useState<SeverityFilter>("all");
  const [busy, setBusy] = useState(false);
  const [exportFailed, setExportFailed] = useState(false);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  // A preset follows each delivery and each change of day; read through a
  // ref so that choosing a preset does not count as a delivery.
  const modeRef = useRef(mode);
  useLayoutEffect(() => {
    modeRef.current = mode;
  });
  const today = useLocalDay(onLiveEventsDelivered);
  useEffect(() => {
    const preset = presetOfMode(modeRef.current);
    if (preset !== null && events.length > 0) setExplicit(presetSignalRange(events, preset, Date.now()));
  }, [events, today]);

  // The default range is taken when the events arrive and when the day
  // changes: `today` is read through the clock, not the dependency itself.
  // eslint-disable-next-line react-hooks/purity, react-hooks/exhaustive-deps
  const computed = useMemo(() => defaultSignalRange(events, Date.now()), [events, today]);
  const range = explicit ?? computed;
  const stages = useMemo(
    () => signalListStages(events, range, severity, sort),
    // The range by value: a recomputed but equal range keeps the list.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [events, range.from, range.to, severity, sort],
  );
  const shown = stages.shown;

  const choosePreset = (next: RangeMode) => {
    const preset = presetOfMode(next);
    if (preset === null || events.length === 0) return;
    setMode(next);
    setExplicit(presetSignalRange(events, preset, Date.now()));
  };
  const matchLatest = () => {
    setMode("computed");
    setExplicit(null);
  };
  const editDate = (which: "from" | "to", value: string) => {
    setMode("custom");
    setExplicit({ ...range, [which]: value });
  };

  const formatTime = useCallback((timestamp: string) => formatDateTime(timestamp, language), [language]);

  const onCreateRisk = useCallback(
    (event: SignalEvent) => {
      void openExternalUrl(riskFormUrl(language, event.id));
    },
    [language],
  );

  const runExport = async () => {
    if (shown.length === 0 || busy) return;
    setExportFailed(false);
    setBusy(true);
    try {
      await repaint();
      await repaint();
      const device = await readReportInputsDevice();
      const request = signalsPdfRequest({
        rows: shown,
        range,
        sort,
        severity,
        language,
        t,
        now: Date.now(),
        exportRef: newExportRef(),
        ...device,
      });
      await exportSignalsPdf(request);
    } catch (e) {
      console.error("[logs-pdf] export failed", e);
      if (alive.current) setExportFailed(true);
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  if (liveEvents.status === "error") {
    return (
      <section data-screen="logs" className="flex min-h-[40vh] items-center justify-center">
        <p role="alert" className={`text-center text-sm light:text-red-700 dark:text-red-400`}>
          {liveEvents.message !== "" ? liveEvents.message : t("logs.error")}
        </p>
      </section>
    );
  }
  if (liveEvents.status === "idle" || liveEvents.status === "loading") {
    return (
      <section data-screen="logs" aria-busy="true" className="flex min-h-[40vh] items-center justify-center gap-3">
        <LoaderCircle aria-hidden className="h-5 w-5 animate-spin text-orvexia-accent" />
        <p className={`text-sm ${mutedTextClass}`}>{t("logs.loading")}</p>
      </section>
    );
  }

  const hint = rangeHintFigures(liveEvents);
  const accent = "#C45C26";
  const labelClass = `mb-1.5 block text-xs font-semibold uppercase tracking-wider ${mutedTextClass}`;
  const fieldClass = `${inputClass} h-9 w-full px-3 text-sm light:[color-scheme:light] dark:[color-scheme:dark]`;

  let body: ReactNode;
  if (events.length === 0) body = <EmptyLine text={t("logs.empty")} muted={mutedTextClass} />;
  else if (stages.inRange.length === 0) body = <EmptyLine text={t("logs.emptyRange")} muted={mutedTextClass} />;
  else if (shown.length === 0) body = <EmptyLine text={t("logs.emptySeverityFilter")} muted={mutedTextClass} />;
  else
    body = (
      <SignalList
        rows={shown}
        windowed={windowed}
        label={t("logs.title")}
        dark={resolvedDark}
        t={t}
        formatTime={formatTime}
        onCreateRisk={onCreateRisk}
      />
    );

  return (
    <section aria-labelledby={titleId} data-screen="logs" className="flex flex-col gap-5">
      <PageHeader id={titleId} title={t("logs.title")} flush />
      {events.length > 0 && (
        <SurfaceCard padding="sm" className="sm:p-5">
          <div className="flex flex-col gap-4">
            <div>
              <h2 className="flex items-center gap-2 text-sm font-semibold">
                <CalendarRange aria-hidden className="h-4 w-4 text-orvexia-accent" />
                {t("logs.rangeTitle")}
              </h2>
              <p className={`mt-1 text-xs ${mutedTextClass}`}>{t("logs.rangeHint", hint)}</p>
            </div>
            <ChoiceGroup<RangeMode>
              legend={t("logs.presetsLabel")}
              value={mode}
              onChange={(next) => (next === "computed" ? matchLatest() : choosePreset(next))}
              choices={[
                ...k_presets.map((p) => ({ value: p.mode, label: t(p.key) })),
                { value: "computed", label: t("logs.matchLatest"), title: t("logs.matchLatestHint") },
              ]}
            />
            {/* A cell is never narrower than its label and control at their
                own widths (min-w-max): the engine knows how wide its date
                field is in the user's locale and how wide the longest choice
                of a select is. What does not fit moves whole to the next line,
                and the lines share out the rest of the width. */}
            <div className="flex flex-wrap items-end gap-3">
              <label className="min-w-max flex-[1_1_0]">
                <span className={labelClass}>{t("logs.dateFrom")}</span>
                <input
                  type="date"
                  value={range.from}
                  max={range.to || undefined}
                  onChange={(e) => editDate("from", e.target.value)}
                  className={fieldClass}
                />
              </label>
              <label className="min-w-max flex-[1_1_0]">
                <span className={labelClass}>{t("logs.dateTo")}</span>
                <input
                  type="date"
                  value={range.to}
                  min={range.from || undefined}
                  onChange={(e) => editDate("to", e.target.value)}
                  className={fieldClass}
                />
              </label>
              <Select
                label={t("logs.severityFilterLabel")}
                labelClass={labelClass}
                fieldClass={fieldClass}
                chevron={resolvedDark ? "#e09b6b" : accent}
                value={severity}
                onChange={(v) => setSeverity(v as SeverityFilter)}
                options={[
                  { value: "all", label: t("logs.riskFilterAll") },
                  ...(["critical", "high", "medium", "low"] as const).map((v) => ({
                    value: v,
                    label: t(k_severity_label_keys[v]),
                  })),
                ]}
              />
              <Select
                label={t("logs.sortLabel")}
                labelClass={labelClass}
                fieldClass={fieldClass}
                chevron={resolvedDark ? "#e09b6b" : accent}
                value={sort}
                onChange={(v) => setSort(v as SortKey)}
                options={(Object.keys(k_sort_label_keys) as SortKey[]).map((v) => ({
                  value: v,
                  label: t(k_sort_label_keys[v]),
                }))}
              />
              <div className="min-w-max flex-[1_1_0]">
                <span className={labelClass}>{t("logs.exportColumnLabel")}</span>
                <button
                  type="button"
                  disabled={shown.length === 0 || busy}
                  onClick={() => void runExport()}
                  className="inline-flex h-9 w-full items-center justify-center gap-2 whitespace-nowrap rounded-lg bg-orvexia-primary px-4 text-sm font-semibold text-white shadow-sm transition-colors hover:bg-orvexia-accent-deep focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-orvexia-accent disabled:cursor-not-allowed disabled:opacity-50"
                >
                  {busy ? (
                    <LoaderCircle aria-hidden className="h-4 w-4 animate-spin" />
                  ) : (
                    <FileDown aria-hidden className="h-4 w-4" />
                  )}
                  {/* Both texts take their place, so the button keeps its width
                      while an export runs and the row does not rearrange. */}
                  <span className="grid">
                    <span aria-hidden={busy} className={`col-start-1 row-start-1 ${busy ? "invisible" : ""}`}>
                      {t("logs.printPdf")}
                    </span>
                    <span aria-hidden={!busy} className={`col-start-1 row-start-1 ${busy ? "" : "invisible"}`}>
                      {t("logs.printPdfBusy")}
                    </span>
                  </span>
                </button>
              </div>
            </div>
          </div>
        </SurfaceCard>
      )}
      {exportFailed && (
        <p role="alert" className={`text-sm light:text-red-700 dark:text-red-400`}>
          {t("logs.printPdfError")}
        </p>
      )}
      {body}
    </section>
  );
}

function EmptyLine({ text, muted }: { text: string; muted: string }) {
  return <p className={`py-10 text-center text-sm ${muted}`}>{text}</p>;
}

interface SelectProps {
  label: string;
  labelClass: string;
  fieldClass: string;
  chevron: string;
  value: string;
  onChange: (value: string) => void;
  options: { value: string; label: string }[];
}

function Select({ label, labelClass, fieldClass, chevron, value, onChange, options }: SelectProps) {
  return (
    <label className="min-w-max flex-[2_1_0]">
      <span className={labelClass}>{label}</span>
      <span className="relative block">
        <select
          value={value}
          onChange={(e) => onChange(e.target.value)}
          className={`${fieldClass} appearance-none truncate pr-9`}
        >
          {options.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
        <ChevronDown
          aria-hidden
          className="pointer-events-none absolute right-3 top-1/2 h-4 w-4 -translate-y-1/2"
          style={{ color: chevron }}
        />
      </span>
    </label>
  );
}

interface SignalListProps {
  rows: readonly SignalEvent[];
  windowed: boolean;
  label: string;
  dark: boolean;
  t: Translate;
  formatTime: (timestamp: string) => string;
  onCreateRisk: (event: SignalEvent) => void;
}

const k_row_estimate_px = 86;

// A key per row that stays with the signal from one delivery to the next: its
// id, told apart from an earlier row of the same id by the count of those
// ("0:id", "1:id").
function rowKeys(rows: readonly SignalEvent[]): string[] {
  const seen = new Map<string, number>();
  return rows.map((event) => {
    const n = seen.get(event.id) ?? 0;
    seen.set(event.id, n + 1);
    return `${n}:${event.id}`;
  });
}

function SignalList({ rows, windowed, label, dark, t, formatTime, onCreateRisk }: SignalListProps) {
  const listRef = useRef<HTMLUListElement>(null);
  const keys = useMemo(() => rowKeys(rows), [rows]);
  const win = useWindowedRows(keys, listRef, {
    estimate: k_row_estimate_px,
    overscan: 600,
    initialRows: 40,
  });
  const start = windowed ? win.start : 0;
  const end = windowed ? win.end : rows.length;
  const items: ReactNode[] = [];
  for (let i = start; i < end; i++) {
    const event = rows[i];
    items.push(
      <SignalRow
        // Fallback ids can repeat; the position keeps keys apart.
        key={`${i}:${event.id}`}
        event={event}
        index={i}
        count={rows.length}
        dark={dark}
        t={t}
        formatTime={formatTime}
        onCreateRisk={onCreateRisk}
        rowRef={windowed ? win.measure(i) : undefined}
      />,
    );
  }
  return (
    <ul
      ref={listRef}
      aria-label={label}
      data-testid="signal-list"
      data-rows={rows.length}
      style={windowed ? { paddingTop: win.padTop, paddingBottom: win.padBottom } : undefined}
    >
      {items}
    </ul>
  );
}
