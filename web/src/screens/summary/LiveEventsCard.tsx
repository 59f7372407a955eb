// The device's latest security events, as the live signals feed holds them.
import { useAgent } from "../../agent/AgentProvider";
import type { SignalEvent } from "../../portal/liveSignals";
import { useSettings } from "../../settings/SettingsProvider";
import { SurfaceCard } from "../../ui";
import { eventLevelBand } from "./severity";
import { levelBadgeClass } from "./severityLook";
import { formatDateTime } from "../../i18n/dateTime";

export const k_detail_events_max = 40;

function EventRow({ event }: { event: SignalEvent }) {
  const { language, resolvedDark, mutedTextClass } = useSettings();
  const band = eventLevelBand(event.level);
  const details = [event.ruleGroups, event.mitreLine].filter((part) => part !== undefined && part !== "");
  const hasDetail = event.ruleId !== undefined || details.length > 0;
  return (
    <li data-testid="live-event" className="flex flex-col gap-1 px-3 py-2.5">
      <div className="flex flex-wrap items-center gap-x-2.5 gap-y-1">
        <span className={`font-mono text-[0.6875rem] tabular-nums ${mutedTextClass}`}>{formatDateTime(event.timestamp, language)}</span>
        <span
          data-band={band}
          className={`rounded-md px-1.5 py-0.5 text-[0.6875rem] font-semibold tabular-nums ring-1 ${levelBadgeClass(band, resolvedDark)}`}
        >
          L{event.level}
        </span>
        <span className="min-w-0 flex-1 text-sm break-words">{event.rule}</span>
      </div>
      {hasDetail && (
        <div className={`text-xs break-words ${mutedTextClass}`}>
          {event.ruleId !== undefined && (
            <>
              Rule <span className="font-mono">{event.ruleId}</span>
              {details.length > 0 && " · "}
            </>
          )}
          {details.join(" · ")}
        </div>
      )}
    </li>
  );
}

export function LiveEventsCard() {
  const { liveEvents } = useAgent();
  const { t, mutedTextClass } = useSettings();
  const events = liveEvents.status === "ok" ? liveEvents.events.slice(0, k_detail_events_max) : [];
  const divide = "light:divide-zinc-200 light:border-zinc-200 dark:divide-zinc-800 dark:border-zinc-800";
  return (
    <SurfaceCard padding="md" className="flex flex-col gap-3">
      <div>
        <h2 className="text-base font-semibold">{t("summary.detail.liveEvents")}</h2>
        <p className={`mt-0.5 text-sm ${mutedTextClass}`}>{t("summary.detail.liveEventsHint")}</p>
      </div>
      {events.length > 0 ? (
        <ul className={`max-h-96 divide-y overflow-y-auto rounded-xl border ${divide}`}>
          {events.map((event, i) => (
            <EventRow key={`${event.id}-${i}`} event={event} />
          ))}
        </ul>
      ) : (
        <p className={`text-sm ${mutedTextClass}`}>{t("summary.detail.noLiveEvents")}</p>
      )}
    </SurfaceCard>
  );
}
