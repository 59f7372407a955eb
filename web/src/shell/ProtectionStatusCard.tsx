// The dashboard's large protection card: the same story as the status header,
// told with a big shield and a longer explanation, and when the device was
// last checked.
import { ShieldAlert, ShieldCheck, ShieldQuestion } from "lucide-react";
import { useEffect, useState } from "react";
import { useAgent } from "../agent/AgentProvider";
import { relativeTimePhrase } from "../i18n/relativeTime";
import { readDeviceToken } from "../portal/deviceToken";
import { useSettings } from "../settings/SettingsProvider";
import { cardStatus } from "./statusStates";
import { toneClasses } from "./statusTone";

// The relative phrase of the last check stays current.
export const k_card_redraw_ms = 30_000;

const glows = {
  red: "shadow-[0_0_48px_-6px_rgba(239,68,68,0.55)]",
  green: "shadow-[0_0_48px_-6px_rgba(16,185,129,0.5)]",
};

export function ProtectionStatusCard() {
  const agent = useAgent();
  const { t, language, cardClass, mutedTextClass } = useSettings();
  const [, redraw] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => redraw((n) => n + 1), k_card_redraw_ms);
    return () => clearInterval(timer);
  }, []);

  const status = cardStatus({ ...agent, enrolled: readDeviceToken() !== null }, t);
  const tone = toneClasses(status.tone);
  const Icon = status.icon === "check" ? ShieldCheck : status.icon === "question" ? ShieldQuestion : ShieldAlert;
  const glow = status.case === "isolated" ? glows.red : status.case === "protected" ? glows.green : "";
  const lastCheck = agent.lastScanAt !== null ? relativeTimePhrase(agent.lastScanAt, language) : t("status.neverScan");

  return (
    <section
      data-testid="protection-card"
      data-status={status.case}
      aria-labelledby="protection-card-title"
      className={`${cardClass} flex flex-col items-center px-6 py-8 text-center sm:px-10 sm:py-10`}
    >
      <div className={`grid h-24 w-24 place-items-center rounded-3xl ring-1 ${tone.tile} ${glow}`}>
        <Icon aria-hidden className={`h-12 w-12 ${tone.text}`} strokeWidth={1.6} />
      </div>
      <h2 id="protection-card-title" className={`mt-5 text-xl font-semibold tracking-tight sm:text-2xl ${tone.text}`}>
        {status.title}
      </h2>
      <div className="mt-2 flex max-w-2xl flex-col gap-1.5">
        {status.lines.map((line, i) => (
          <p key={i} className={`text-sm leading-relaxed break-words ${mutedTextClass}`} title={line.tooltip || undefined}>
            {line.text}
          </p>
        ))}
      </div>
      <p className={`mt-5 text-xs uppercase tracking-wider ${mutedTextClass}`}>
        {t("status.lastCheck")} <span className="normal-case tracking-normal">{lastCheck}</span>
      </p>
    </section>
  );
}
