import { Clock, ExternalLink, ShieldCheck, TriangleAlert } from "lucide-react";
import { useEffect, useState, type MouseEvent } from "react";
import type { Language } from "../../i18n/translate";
import { openExternalUrl } from "../../portal/externalUrl";
import { repeatInTurn } from "../../portal/repeatInTurn";
import { useSettings } from "../../settings/SettingsProvider";
import { SurfaceCard } from "../../ui";
import {
  IncidentDeadlineTexts,
  deadlineLanguage,
  deadlineState,
  detectedTimeText,
  formatDueDuration,
  incidentUrl,
  k_deadline_keys,
  k_deadlines_period_ms,
  loadIncidentDeadlines,
  urgentDeadlinesKey,
  type Deadline,
  type DeadlineTexts,
  type DeadlinesCardState,
  type Incident,
} from "./incidentDeadlines";

// The card loads its own data at once and every minute while it is shown, one
// request at a time; an answer keeps the last one on screen until the next
// replaces it.
function useIncidentDeadlines(): DeadlinesCardState {
  const [state, setState] = useState<DeadlinesCardState>({ status: "loading" });
  useEffect(() => {
    let alive = true;
    const stop = repeatInTurn(
      () =>
        loadIncidentDeadlines().then((next) => {
          if (alive) setState(next);
        }),
      k_deadlines_period_ms,
    );
    return () => {
      alive = false;
      stop();
    };
  }, []);
  return state;
}

export function IncidentDeadlinesCard() {
  const { language, mutedTextClass } = useSettings();
  const state = useIncidentDeadlines();
  const texts = IncidentDeadlineTexts[deadlineLanguage(language)];
  const urgentKey = state.status === "ok" ? urgentDeadlinesKey(state.incidents) : "";
  const urgent = urgentKey !== "";
  return (
    <SurfaceCard padding="md" className={`relative ${urgent ? "!border-red-500/70" : ""}`}>
      {/* Only the outline pulses, so the texts stay steady to read; keyed by
          the urgent deadlines, so that one more of them pulses it again. */}
      {urgent && (
        <span
          key={urgentKey}
          aria-hidden
          data-testid="deadlines-outline"
          className="pointer-events-none absolute -inset-px rounded-2xl ring-2 ring-red-500/60 motion-safe:animate-mark-pulse"
        />
      )}
      <div data-testid="incident-deadlines" data-urgent={urgent ? "true" : "false"}>
        <h2 className="flex items-center gap-2 text-base font-semibold">
          <Clock aria-hidden className={`h-5 w-5 shrink-0 ${urgent ? "text-red-500" : "text-orvexia-accent"}`} />
          {texts.title}
        </h2>
        <div className="mt-4 text-sm">
          {state.status === "loading" && <p className={mutedTextClass}>{texts.loading}</p>}
          {state.status === "error" && <p className={mutedTextClass}>{texts.error}</p>}
          {state.status === "ok" && state.incidents.length === 0 && (
            <p className={`flex items-center gap-2 light:text-emerald-700 dark:text-emerald-400`}>
              <ShieldCheck aria-hidden className="h-4 w-4 shrink-0" />
              {texts.none}
            </p>
          )}
          {state.status === "ok" && state.incidents.length > 0 && (
            <ul className="flex flex-col gap-3">
              {state.incidents.map((incident, index) => (
                <IncidentRow key={`${index}:${incident.id}`} incident={incident} texts={texts} language={language} />
              ))}
            </ul>
          )}
        </div>
      </div>
    </SurfaceCard>
  );
}

function IncidentRow({ incident, texts, language }: { incident: Incident; texts: DeadlineTexts; language: Language }) {
  const { mutedTextClass, cardInnerClass, borderSubtleClass } = useSettings();
  const url = incidentUrl(language, incident.id);
  const open = (event: MouseEvent<HTMLAnchorElement>) => {
    // The desktop window opens no windows of its own: the system's browser does.
    event.preventDefault();
    void openExternalUrl(url);
  };
  const facts = [incident.severity, incident.status].filter((fact) => fact !== "");
  return (
    <li className={`${cardInnerClass} border p-4 ${borderSubtleClass}`}>
      <div className="flex flex-col gap-2 sm:flex-row sm:items-start sm:justify-between sm:gap-4">
        <div className="min-w-0">
          <p className="truncate font-medium" title={incident.title}>
            {incident.title}
          </p>
          <p className={`mt-0.5 text-xs ${mutedTextClass}`}>
            {`${texts.detected} ${detectedTimeText(incident.detectedAt, language)}`}
            {facts.map((fact) => ` · ${fact}`).join("")}
          </p>
        </div>
        <a
          href={url}
          target="_blank"
          rel="noopener noreferrer"
          onClick={open}
          className="inline-flex shrink-0 items-center gap-1.5 self-start rounded-md text-xs font-semibold text-orvexia-accent hover:text-orvexia-accent-deep hover:underline focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent/70"
        >
          {texts.open}
          <ExternalLink aria-hidden className="h-3.5 w-3.5" />
        </a>
      </div>
      <dl className="mt-3 flex flex-col gap-1.5 text-xs">
        {k_deadline_keys.map((key) => (
          <div key={key} data-deadline={key} className="flex items-center justify-between gap-3">
            <dt className={mutedTextClass}>{texts[key]}</dt>
            <dd className="text-right">
              <DeadlineValue deadline={incident.deadlines[key]} texts={texts} language={language} />
            </dd>
          </div>
        ))}
      </dl>
    </li>
  );
}

const tag = "inline-flex items-center gap-1 rounded-md px-2 py-0.5 text-[11px] font-semibold tracking-wide";

function DeadlineValue({ deadline, texts, language }: { deadline: Deadline | undefined; texts: DeadlineTexts; language: Language }) {
  const { mutedTextClass } = useSettings();
  if (!deadline) return null;
  const due = deadline.msToDue === null ? "" : formatDueDuration(deadline.msToDue, language);
  switch (deadlineState(deadline)) {
    case "filed":
      return (
        <span className={`${tag} light:bg-emerald-100 light:text-emerald-800 dark:bg-emerald-500/15 dark:text-emerald-300`}>
          {texts.filedTag}
        </span>
      );
    case "overdue":
      return (
        <span className={`${tag} light:bg-red-100 light:text-red-800 dark:bg-red-500/15 dark:text-red-300`}>
          <TriangleAlert aria-hidden className="h-3 w-3" />
          {due === "" ? texts.overdueTag : `${texts.overdueTag} +${due}`}
        </span>
      );
    case "near":
      return (
        <span className={`${tag} light:bg-amber-100 light:text-amber-800 dark:bg-amber-500/15 dark:text-amber-300`}>
          {`${texts.nearDueTag} ${due}`}
        </span>
      );
    case "ok":
      return due === "" ? null : <span className={`tabular-nums ${mutedTextClass}`}>{due}</span>;
  }
}
