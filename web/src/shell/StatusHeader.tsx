// The one coloured line above every page of the shell: whether the device is
// isolated, cannot reach the portal, waits for its first sync, is reported
// infected, is fully protected, or lacks an active security core.
import { AlertTriangle, KeyRound, Loader2, ShieldAlert, ShieldHalf } from "lucide-react";
import { useState, type ReactNode } from "react";
import { useAgent } from "../agent/AgentProvider";
import { readDeviceToken } from "../portal/deviceToken";
import { displayHostname } from "../portal/hostnames";
import { useSettings } from "../settings/SettingsProvider";
import { headerStatus, type HeaderStatus } from "./statusStates";
import { toneClasses } from "./statusTone";

export function StatusHeader() {
  const agent = useAgent();
  const { t, resolvedDark, cardClass, mutedTextClass } = useSettings();
  // Read once per mount: the name is stored when the device is enrolled.
  const [host] = useState(() => displayHostname().trim());
  const status = headerStatus({ ...agent, enrolled: readDeviceToken() !== null }, host, t);
  const tone = toneClasses(status.tone);
  const frame = toneClasses(status.frame);

  return (
    <section
      data-testid="status-header"
      data-status={status.case}
      data-frame={status.frame}
      aria-labelledby="status-header-brand"
      className={`${cardClass} relative overflow-hidden border ring-1 ${frame.outline} p-3 sm:p-4`}
    >
      <div className="flex flex-wrap items-center gap-x-5 gap-y-3">
        <div
          className={`grid h-[4.25rem] w-[7.5rem] shrink-0 place-items-center rounded-xl ring-1 sm:h-[4.5rem] sm:w-[8.25rem] ${frame.tile}`}
        >
          <img
            src="/OrvexiaLogo.svg"
            alt="Orvexia"
            width={40}
            height={40}
            draggable={false}
            className={`h-10 w-10 rounded-[10px] shadow-lg shadow-black/25 ${resolvedDark ? "" : "orvexia-mark-black"}`}
          />
        </div>
        <div className="min-w-[10rem] flex-1">
          <p id="status-header-brand" className="text-lg font-semibold leading-tight tracking-tight">
            {t("header.brand")}
          </p>
          <p className={`mt-0.5 truncate text-sm ${mutedTextClass}`} title={host || undefined}>
            {host || t("header.subtitle")}
          </p>
        </div>
        <div
          role="status"
          className={`flex min-w-0 basis-full items-start gap-3 rounded-xl border px-3.5 py-2.5 md:basis-[26rem] md:flex-initial lg:basis-[30rem] ${tone.panel}`}
        >
          {/* Keyed by the state: a new state draws its mark afresh, so that
              its few pulses play again. */}
          <StatusMark key={status.case} status={status} tone={tone} label={t("header.cloudAria")} />
          <div className="min-w-0">
            <p className={`text-sm font-semibold ${tone.text}`}>{status.title}</p>
            <p
              className={`mt-0.5 line-clamp-3 text-[0.8125rem] leading-snug break-words ${mutedTextClass}`}
              title={status.tooltip || undefined}
            >
              {status.description}
            </p>
          </div>
        </div>
      </div>
    </section>
  );
}

function StatusMark({ status, tone, label }: { status: HeaderStatus; tone: ReturnType<typeof toneClasses>; label: string }) {
  const icon = (node: ReactNode) => (
    <span aria-hidden className={`mt-0.5 shrink-0 ${tone.text}`}>
      {node}
    </span>
  );
  switch (status.case) {
    case "isolated":
      return (
        <span aria-hidden data-mark="ping" className="relative mt-1.5 flex h-2.5 w-2.5 shrink-0">
          <span className={`absolute inline-flex h-full w-full rounded-full opacity-75 motion-safe:animate-mark-ping ${tone.dot}`} />
          <span className={`relative inline-flex h-2.5 w-2.5 rounded-full ${tone.dot}`} />
        </span>
      );
    case "protected":
      return (
        <span role="img" aria-label={label} data-mark="pulse" className="relative mt-1.5 flex h-2.5 w-2.5 shrink-0">
          <span className={`absolute -inset-1 rounded-full opacity-40 motion-safe:animate-mark-pulse ${tone.dot}`} />
          <span className={`relative inline-flex h-2.5 w-2.5 rounded-full ${tone.dot}`} />
        </span>
      );
    case "syncing":
      return icon(<Loader2 className="h-4 w-4 animate-spin" />);
    case "infected":
      return icon(<ShieldAlert className="h-4 w-4" />);
    case "notEnrolled":
      return icon(<KeyRound className="h-4 w-4" />);
    case "partial":
      return icon(<ShieldHalf className="h-4 w-4" />);
    default:
      return icon(<AlertTriangle className="h-4 w-4" />);
  }
}
