// What a device without a device token shows: the pairing code, then a display
// name, then the enrolment with the portal and the Wazuh step, and the hand-over
// to the application.
import { Check, KeyRound, Loader2, MonitorSmartphone, ShieldCheck } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import { invoke } from "../native";
import { k_default_hostname, sanitizeHostname } from "../portal/hostnames";
import { useSettings } from "../settings/SettingsProvider";
import { activateDevice, type ActivationError, type KeptEnrolment } from "./activation";
import { k_activation_code_length, normalizeActivationCode } from "./activationCode";
import { CornerSwitches } from "./CornerSwitches";

export const k_progress_tick_ms = 1_600;
export const k_success_pause_ms = 1_600;
const k_display_name_max = 253;

const k_progress_lines = [
  "activation.progressLicense",
  "activation.progressDownloadCore",
  "activation.progressTelemetry",
  "activation.progressServices",
] as const;

type Step = "code" | "setup";
type Phase = "idle" | "license" | "install";

export interface ActivationScreenProps {
  onActivated: () => void;
}

const textError = (key: string): ActivationError => ({ kind: "text", key });

export function ActivationScreen({ onActivated }: ActivationScreenProps) {
  const settings = useSettings();
  const { t, shellClass, cardClass, mutedTextClass, inputClass, minimizeToTray, setMinimizeToTray } =
    settings;
  const [step, setStep] = useState<Step>("code");
  const [code, setCode] = useState("");
  const [displayName, setDisplayName] = useState("");
  const [systemName, setSystemName] = useState("");
  const [readingSystemName, setReadingSystemName] = useState(true);
  const [busy, setBusy] = useState(false);
  // What went wrong, not its words: the line is written in the language shown
  // when it is drawn, so a switch of language reaches it too.
  const [error, setError] = useState<ActivationError | null>(null);
  const [phase, setPhase] = useState<Phase>("idle");
  const [succeeded, setSucceeded] = useState(false);
  const [tick, setTick] = useState(0);
  const kept = useRef<KeptEnrolment | null>(null);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  useEffect(() => {
    let current = true;
    invoke<unknown>("get_computer_hostname").then(
      (name) => {
        if (!current) return;
        setSystemName(typeof name === "string" && name.trim() !== "" ? sanitizeHostname(name) : k_default_hostname);
        setReadingSystemName(false);
      },
      () => {
        if (!current) return;
        setSystemName(k_default_hostname);
        setReadingSystemName(false);
      },
    );
    return () => {
      current = false;
    };
  }, []);

  useEffect(() => {
    if (!busy) return;
    const timer = setInterval(() => setTick((n) => n + 1), k_progress_tick_ms);
    return () => clearInterval(timer);
  }, [busy]);

  // The main application opens once, after the success message had its moment.
  const handedOver = useRef(false);
  useEffect(() => {
    if (!succeeded) return;
    const timer = setTimeout(() => {
      if (handedOver.current) return;
      handedOver.current = true;
      onActivated();
    }, k_success_pause_ms);
    return () => clearTimeout(timer);
  }, [succeeded, onActivated]);

  const errorText = (e: ActivationError | null): string | null => {
    if (e === null) return null;
    if (e.kind === "portal") return e.message;
    if (e.kind === "install") return e.detail === "" ? t("activation.errInstallWazuh") : `${t("activation.errInstallWazuh")} (${e.detail})`;
    return t(e.key);
  };

  // Each step change puts the keyboard in the new step's field; the first
  // drawing of the screen leaves the focus where the window put it.
  const codeField = useRef<HTMLInputElement>(null);
  const nameField = useRef<HTMLInputElement>(null);
  const shownStep = useRef(step);
  useEffect(() => {
    if (shownStep.current === step) return;
    shownStep.current = step;
    (step === "setup" ? nameField : codeField).current?.focus();
  }, [step]);

  // A form, so that Enter in the code field goes on as the button does.
  const onContinue = (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setError(null);
    if (code.trim() === "") {
      setError(textError("activation.errEmptyCode"));
      return;
    }
    const normalized = normalizeActivationCode(code);
    if (normalized === null) {
      setError(textError("activation.errInvalidShortCode"));
      return;
    }
    setCode(normalized);
    setStep("setup");
  };

  const onActivate = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setError(null);
    setSucceeded(false);
    if (step !== "setup") return;
    if (code.trim() === "") {
      setError(textError("activation.errEmptyCode"));
      return;
    }
    if (displayName.trim() === "") {
      setError(textError("activation.errEmptyName"));
      return;
    }
    const hostname = sanitizeHostname(systemName !== "" ? systemName : displayName);
    setBusy(true);
    setPhase("license");
    setTick(0);
    try {
      const run = await activateDevice({
        code: code.trim(),
        hostname,
        displayName: displayName.trim(),
        kept: kept.current,
        onPhase: (next) => alive.current && setPhase(next),
      });
      if (!alive.current) return;
      if (run.ok) {
        kept.current = null;
        setSucceeded(true);
      } else {
        kept.current = run.kept;
        setError(run.error);
      }
    } finally {
      if (alive.current) {
        setBusy(false);
        setPhase("idle");
      }
    }
  };

  const accentButton =
    "inline-flex w-full items-center justify-center gap-2 rounded-xl bg-orvexia-primary px-4 py-3 text-sm font-semibold text-white shadow-lg shadow-orvexia-accent/25 transition-colors hover:bg-orvexia-accent-deep focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent/60 focus-visible:ring-offset-2 disabled:cursor-not-allowed disabled:opacity-60";
  const ringOffset = "light:focus-visible:ring-offset-white dark:focus-visible:ring-offset-zinc-900";
  const label = "mb-1.5 block text-sm font-medium";
  const field = `${inputClass} w-full px-3.5 py-2.5 text-[0.9375rem] transition-shadow focus:ring-2 focus:ring-orvexia-accent/25 disabled:opacity-60`;
  const statusLine = phase === "license" ? t("activation.phaseLicense") : t(k_progress_lines[tick % k_progress_lines.length]);

  return (
    <div
      data-testid="activation-screen"
      data-step={step}
      className={`${shellClass} orvexia-app-scroll relative h-full overflow-y-auto overflow-x-hidden`}
    >
      <div className="mx-auto grid min-h-full w-full max-w-6xl items-center gap-6 px-5 pb-24 pt-6 sm:px-8 lg:grid-cols-[minmax(0,1fr)_minmax(0,28rem)] lg:gap-14 lg:px-12 lg:py-12">
        <Intro />
        <div className="relative">
          <section
            aria-labelledby="activation-step-title"
            className={`${cardClass} relative overflow-hidden p-6 sm:p-8`}
          >
            <StepMarks step={step} />
            {step === "code" ? (
              <form onSubmit={onContinue} noValidate>
                <h2 id="activation-step-title" className="text-lg font-semibold tracking-tight">
                  {t("activation.stepCodeTitle")}
                </h2>
                <p className={`mt-1.5 text-sm ${mutedTextClass}`}>{t("activation.stepCodeHint")}</p>
                <label htmlFor="activation-code" className={`${label} mt-6`}>
                  {t("activation.codeLabel")}
                </label>
                <div className="relative">
                  <KeyRound aria-hidden className={`pointer-events-none absolute left-3.5 top-1/2 h-4 w-4 -translate-y-1/2 ${mutedTextClass}`} />
                  <input
                    ref={codeField}
                    id="activation-code"
                    name="enrollment_token"
                    type="text"
                    value={code}
                    maxLength={k_activation_code_length}
                    placeholder={t("activation.codePlaceholder")}
                    autoComplete="off"
                    autoCorrect="off"
                    autoCapitalize="characters"
                    spellCheck={false}
                    disabled={busy}
                    aria-invalid={error !== null}
                    aria-describedby={error !== null ? "activation-error" : undefined}
                    onChange={(e) => {
                      setCode(e.target.value.slice(0, k_activation_code_length).toUpperCase());
                      setError(null);
                    }}
                    className={`${field} pl-10 font-mono text-lg tracking-[0.35em] placeholder:font-sans placeholder:text-sm placeholder:tracking-normal`}
                  />
                </div>
                <ErrorLine text={errorText(error)} />
                <button type="submit" disabled={busy} className={`${accentButton} ${ringOffset} mt-6`}>
                  {t("activation.continueToSetup")}
                </button>
              </form>
            ) : (
              <form onSubmit={onActivate} noValidate>
                <button
                  type="button"
                  disabled={busy}
                  onClick={() => {
                    setStep("code");
                    setError(null);
                  }}
                  className={`mb-3 inline-flex items-center gap-1.5 rounded-md text-sm font-medium transition-colors disabled:opacity-50 ${
                    "light:text-orvexia-accent-deep light:hover:text-[#7f3b17] dark:text-orvexia-accent-soft dark:hover:text-orvexia-accent-pale"
                  }`}
                >
                  {`← ${t("activation.codeLabel")}`}
                </button>
                <h2 id="activation-step-title" className="text-lg font-semibold tracking-tight">
                  {t("activation.stepSetupTitle")}
                </h2>
                <p className={`mt-1.5 inline-flex items-center gap-2 rounded-lg px-2.5 py-1 font-mono text-sm tracking-[0.25em] ${
                  "light:bg-zinc-100 light:text-zinc-800 dark:bg-zinc-800/70 dark:text-zinc-200"
                }`}>
                  {code}
                </p>
                <label htmlFor="activation-displayname" className={`${label} mt-6`}>
                  {t("activation.displayNameLabel")}
                </label>
                <input
                  ref={nameField}
                  id="activation-displayname"
                  name="display_name"
                  type="text"
                  value={displayName}
                  maxLength={k_display_name_max}
                  placeholder={t("activation.displayNamePlaceholderVeyra")}
                  spellCheck={false}
                  disabled={busy}
                  onChange={(e) => setDisplayName(e.target.value.slice(0, k_display_name_max))}
                  className={field}
                />
                <div className={`mt-3 flex min-h-[1.5rem] items-center gap-2 text-sm ${mutedTextClass}`} data-testid="system-name">
                  {readingSystemName ? (
                    <>
                      <Loader2 aria-hidden className="h-3.5 w-3.5 animate-spin" />
                      {t("activation.readingHostname")}
                    </>
                  ) : (
                    <>
                      <MonitorSmartphone aria-hidden className="h-4 w-4 shrink-0" />
                      <span>
                        {t("activation.systemHostnameLabel")}:{" "}
                        <span className={`font-mono light:text-zinc-800 dark:text-zinc-200`}>{systemName}</span>
                      </span>
                    </>
                  )}
                </div>
                <label
                  className={`mt-5 flex cursor-pointer items-start gap-3 rounded-xl border p-3.5 transition-colors ${
                    "light:border-zinc-200 light:bg-zinc-50 light:hover:border-zinc-300 dark:border-zinc-800 dark:bg-zinc-950/40 dark:hover:border-zinc-700"
                  }`}
                >
                  <input
                    type="checkbox"
                    checked={minimizeToTray}
                    disabled={busy}
                    onChange={(e) => setMinimizeToTray(e.target.checked)}
                    className="mt-0.5 h-4 w-4 shrink-0 accent-orvexia-accent"
                  />
                  <span className="min-w-0">
                    <span className="block text-sm font-medium">{t("activation.startMinimizedLabel")}</span>
                    <span className={`mt-0.5 block text-xs ${mutedTextClass}`}>{t("activation.startMinimizedHint")}</span>
                  </span>
                </label>
                <ErrorLine text={errorText(error)} />
                <button type="submit" disabled={busy} className={`${accentButton} ${ringOffset} mt-6`}>
                  {busy ? (
                    <>
                      <Loader2 aria-hidden className="h-4 w-4 animate-spin" />
                      {t(phase === "install" ? "activation.phaseInstall" : "activation.phaseLicense")}
                    </>
                  ) : (
                    t("activation.activate")
                  )}
                </button>
              </form>
            )}
            {succeeded && <SuccessCover />}
          </section>
        </div>
      </div>
      {busy && phase !== "idle" && <ProgressView line={statusLine} />}
      <CornerSwitches />
    </div>
  );
}

function Intro() {
  const { t, mutedTextClass } = useSettings();
  const bullets = ["activation.bullet1", "activation.bullet2", "activation.bullet3", "activation.bullet4"];
  return (
    <div className="relative">
      <div
        aria-hidden
        className="pointer-events-none absolute -left-24 -top-24 h-72 w-72 rounded-full bg-orvexia-accent/20 blur-3xl"
      />
      <div className="relative flex items-center gap-4">
        <img
          src="/OrvexiaLogo.svg"
          alt={t("activation.logoAlt")}
          width={64}
          height={64}
          draggable={false}
          className="h-14 w-14 rounded-2xl shadow-xl shadow-orvexia-accent/25 sm:h-16 sm:w-16"
        />
        <div>
          <p className={`text-xs font-semibold uppercase tracking-[0.2em] light:text-orvexia-accent-deep dark:text-orvexia-accent-soft`}>
            Orvexia
          </p>
          <h1 className="text-3xl font-semibold tracking-tight sm:text-4xl">{t("activation.title")}</h1>
        </div>
      </div>
      <p className={`relative mt-4 max-w-xl text-base leading-relaxed ${mutedTextClass}`}>{t("activation.subtitle")}</p>
      {/* Above the step card (below 1024 px) the points take two columns, so the
          card is not pushed out of a small window. */}
      <ul className="relative mt-5 grid gap-x-6 gap-y-3 sm:grid-cols-2 lg:mt-7 lg:max-w-xl lg:grid-cols-1">
        {bullets.map((key) => (
          <li key={key} className="flex items-start gap-3 text-sm leading-relaxed">
            <span
              aria-hidden
              className={`mt-0.5 grid h-5 w-5 shrink-0 place-items-center rounded-full ${
                "light:bg-emerald-100 light:text-emerald-700 dark:bg-emerald-500/15 dark:text-emerald-300"
              }`}
            >
              <Check className="h-3 w-3" strokeWidth={3} />
            </span>
            <span className={"light:text-zinc-700 dark:text-zinc-300"}>{t(key)}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}

function StepMarks({ step }: { step: Step }) {
  const on = "bg-orvexia-accent";
  const off = "light:bg-zinc-200 dark:bg-zinc-700";
  return (
    <div aria-hidden className="mb-6 flex items-center gap-2">
      <span className={`h-1.5 w-10 rounded-full ${on}`} />
      <span className={`h-1.5 w-10 rounded-full transition-colors ${step === "setup" ? on : off}`} />
    </div>
  );
}

function ErrorLine({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <p
      id="activation-error"
      role="alert"
      className={`mt-3 rounded-lg border px-3 py-2 text-sm break-words ${
        "light:border-red-200 light:bg-red-50 light:text-red-700 dark:border-red-500/30 dark:bg-red-500/10 dark:text-red-300"
      }`}
    >
      {text}
    </p>
  );
}

function SuccessCover() {
  const { t } = useSettings();
  return (
    <div
      role="status"
      aria-live="polite"
      data-testid="activation-success"
      className={`absolute inset-0 flex flex-col items-center justify-center gap-4 p-8 text-center backdrop-blur-sm ${
        "light:bg-white/95 dark:bg-zinc-900/95"
      }`}
    >
      <span className="grid h-20 w-20 place-items-center rounded-3xl bg-emerald-500/15 shadow-[0_0_48px_-6px_rgba(16,185,129,0.55)] ring-1 ring-emerald-400/30">
        <ShieldCheck aria-hidden className={`h-11 w-11 light:text-emerald-600 dark:text-emerald-300`} strokeWidth={1.6} />
      </span>
      <p className="text-lg font-semibold">{t("activation.successShield")}</p>
    </div>
  );
}

function ProgressView({ line }: { line: ReactNode }) {
  const { t, mutedTextClass, cardClass } = useSettings();
  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-label={t("activation.ariaFullscreenLoading")}
      data-testid="activation-progress"
      className={`fixed inset-0 z-[60] grid place-items-center p-6 backdrop-blur-md ${
        "light:bg-slate-900/30 dark:bg-black/75"
      }`}
    >
      <div className={`${cardClass} flex w-full max-w-md flex-col items-center px-8 py-10 text-center`}>
        <span className="relative grid h-20 w-20 place-items-center">
          <span aria-hidden className="absolute inset-0 rounded-full bg-orvexia-accent/20 motion-safe:animate-mark-ping" />
          <span className="grid h-16 w-16 place-items-center rounded-full bg-orvexia-accent/15 ring-1 ring-orvexia-accent/40">
            <Loader2 aria-hidden className="h-8 w-8 animate-spin text-orvexia-accent" />
          </span>
        </span>
        <h2 className="mt-6 text-lg font-semibold tracking-tight">{t("activation.fullscreenTitle")}</h2>
        <p
          data-testid="activation-progress-line"
          aria-live="polite"
          className={`mt-2 text-sm font-medium light:text-orvexia-accent-deep dark:text-orvexia-accent-soft`}
        >
          {line}
        </p>
        <p className={`mt-4 text-xs leading-relaxed ${mutedTextClass}`}>{t("activation.fullscreenHint")}</p>
      </div>
    </div>
  );
}
