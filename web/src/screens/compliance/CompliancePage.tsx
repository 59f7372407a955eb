// The organisation's NIS2 compliance for a signed-in manager: the sign-in form
// without a session, else the seven tabs read from the portal's client API.
// The only change made here is a measure's notes; everything else is edited in
// the web portal, which the page opens in the default browser.
import { BookOpen, CircleAlert, CircleCheck, ExternalLink, Loader2, LogOut, Plus, Upload } from "lucide-react";
import { useCallback, useEffect, useId, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import { useManagerAuth } from "../../agent/ManagerAuthProvider";
import { rejectionText } from "../../native";
import { portalDashboardUrl } from "../../portal/endpoints";
import { openExternalUrl } from "../../portal/externalUrl";
import type { ManagerSession } from "../../portal/managerSession";
import type { JsonObject } from "../../portal/replyFields";
import { useSettings } from "../../settings/SettingsProvider";
import type { PageId } from "../../shell/pages";
import { ActionButton, k_focus_ring, PageHeader, SurfaceCard } from "../../ui";
import {
  fieldText,
  figureOrDash,
  k_compliance_tabs,
  k_portal_targets,
  measureNumberOf,
  organizationName,
  overviewFigures,
  type ComplianceTab,
} from "./complianceData";
import { useComplianceTab, type ComplianceTabState } from "./useComplianceTab";

type Navigate = (page: PageId) => void;

function Spinner({ label }: { label: string }) {
  const { mutedTextClass } = useSettings();
  return (
    <div role="status" className={`flex items-center gap-3 py-6 text-sm ${mutedTextClass}`}>
      <Loader2 aria-hidden className="h-5 w-5 animate-spin text-orvexia-accent motion-reduce:animate-none" />
      {label}
    </div>
  );
}

function ErrorLine({ text }: { text: string }) {
  const look = "light:border-red-200 light:bg-red-50 light:text-red-700 dark:border-red-900/60 dark:bg-red-950/40 dark:text-red-300";
  return (
    <p role="alert" className={`rounded-lg border px-3 py-2 text-sm ${look}`}>
      {text}
    </p>
  );
}

const openPortalPage = (language: string, target: string) =>
  void openExternalUrl(portalDashboardUrl(language === "en" ? "en" : "bg", target));

export function CompliancePage({ navigate }: { navigate: Navigate }) {
  const { session, loading } = useManagerAuth();
  const { t } = useSettings();
  if (loading) {
    return (
      <section data-screen="compliance">
        <Spinner label={t("compliance.loading")} />
      </section>
    );
  }
  if (session === null) return <SignInView navigate={navigate} />;
  // A new session starts from a clean page: nothing of another organisation's
  // data stays on it.
  return <DataView key={session.token} session={session} navigate={navigate} />;
}

function SignInView({ navigate }: { navigate: Navigate }) {
  const { login } = useManagerAuth();
  const { t } = useSettings();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  // The key of the error line: written in the language shown when drawn.
  const [error, setError] = useState<string | null>(null);
  const [signingIn, setSigningIn] = useState(false);
  const titleId = useId();
  const link = "light:text-orvexia-accent-deep dark:text-orvexia-accent-soft";

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    setSigningIn(true);
    try {
      await login(email, password);
      // The password is kept nowhere once it has served.
      setPassword("");
    } catch (e) {
      setError(rejectionText(e, "") === "mfa_required" ? "compliance.mfaRequired" : "compliance.loginFailed");
    } finally {
      setSigningIn(false);
    }
  };

  return (
    <section data-screen="compliance" aria-labelledby={titleId} className="flex flex-col">
      <PageHeader id={titleId} title={t("compliance.title")} subtitle={t("compliance.loginSubtitle")} />
      <SurfaceCard className="w-full max-w-md">
        <form className="flex flex-col gap-4" onSubmit={(e) => void submit(e)}>
          <LabelledInput
            label={t("compliance.email")}
            type="email"
            name="email"
            autoComplete="username"
            value={email}
            onChange={setEmail}
          />
          <LabelledInput
            label={t("compliance.password")}
            type="password"
            name="password"
            autoComplete="current-password"
            value={password}
            onChange={setPassword}
          />
          {error !== null && <ErrorLine text={t(error)} />}
          <ActionButton type="submit" primary disabled={signingIn} className="py-2">
            {signingIn ? t("compliance.signingIn") : t("compliance.signIn")}
          </ActionButton>
          <button
            type="button"
            onClick={() => navigate("handbook")}
            className={`inline-flex items-center justify-center gap-2 self-center rounded text-sm font-medium ${link} underline-offset-4 hover:underline ${k_focus_ring}`}
          >
            <BookOpen aria-hidden className="h-4 w-4" />
            {t("compliance.handbookLink")}
          </button>
        </form>
      </SurfaceCard>
    </section>
  );
}

function LabelledInput({
  label,
  onChange,
  ...input
}: {
  label: string;
  type: "email" | "password";
  name: string;
  autoComplete: string;
  value: string;
  onChange: (value: string) => void;
}) {
  const { inputClass } = useSettings();
  const id = useId();
  return (
    <div>
      <label htmlFor={id} className={`mb-1.5 block text-sm font-medium light:text-zinc-800 dark:text-zinc-200`}>
        {label}
      </label>
      <input
        id={id}
        required
        {...input}
        onChange={(e) => onChange(e.target.value)}
        className={`${inputClass} w-full px-3 py-2 text-sm`}
      />
    </div>
  );
}

function DataView({ session, navigate }: { session: ManagerSession; navigate: Navigate }) {
  const { logout } = useManagerAuth();
  const { t, language } = useSettings();
  const [tab, setTab] = useState<ComplianceTab>("overview");
  const state = useComplianceTab(session, tab, language, t);
  // The measure whose notes were just saved: its field gets the focus back
  // once the list is drawn again, so the manager stays where they were, and
  // the outcome of the save stands beside it.
  const [savedMeasure, setSavedMeasure] = useState<number | null>(null);
  const [saveOutcome, setSaveOutcome] = useState<SaveOutcome | null>(null);
  const { saveNotes } = state;
  const save = useCallback(
    (n: number) => {
      setSaveOutcome(null);
      void saveNotes(n).then((saved) => {
        setSaveOutcome({ measure: n, saved });
        setSavedMeasure(n);
      });
    },
    [saveNotes],
  );
  const clearSavedMeasure = useCallback(() => setSavedMeasure(null), []);
  // Another tab drops the outcome of a save on the one before.
  const [outcomeTab, setOutcomeTab] = useState(tab);
  if (outcomeTab !== tab) {
    setOutcomeTab(tab);
    setSaveOutcome(null);
  }
  const titleId = useId();
  const tabIds = useId();

  return (
    <section data-screen="compliance" aria-labelledby={titleId} className="flex flex-col">
      <PageHeader
        id={titleId}
        title={t("compliance.title")}
        subtitle={organizationName(session.organization)}
        actions={
          <>
            <ActionButton icon={BookOpen} onClick={() => navigate("handbook")}>
              {t("compliance.handbookLink")}
            </ActionButton>
            <ActionButton icon={ExternalLink} onClick={() => openPortalPage(language, k_portal_targets.compliance)}>
              {t("compliance.openPortal")}
            </ActionButton>
            <ActionButton
              icon={LogOut}
              onClick={() =>
                // A token that cannot be deleted keeps the session on the page.
                void logout().catch((e: unknown) => console.warn("[orvexia] manager sign-out:", rejectionText(e, "")))
              }
            >
              {t("compliance.signOut")}
            </ActionButton>
          </>
        }
      />
      <TabBar current={tab} onChange={setTab} idPrefix={tabIds} />
      <div
        role="tabpanel"
        id={`${tabIds}-panel`}
        aria-labelledby={`${tabIds}-${tab}`}
        className="mt-5 flex flex-col gap-4"
        data-tab={tab}
      >
        {state.error !== null && <ErrorLine text={state.error} />}
        {state.loading ? (
          <Spinner label={t("compliance.loadingData")} />
        ) : (
          <TabContent
            tab={tab}
            state={state}
            onSave={save}
            savedMeasure={savedMeasure}
            onRefocused={clearSavedMeasure}
            saveOutcome={saveOutcome}
            onEdited={(n) => setSaveOutcome((o) => (o?.measure === n ? null : o))}
          />
        )}
      </div>
    </section>
  );
}

function TabBar({
  current,
  onChange,
  idPrefix,
}: {
  current: ComplianceTab;
  onChange: (tab: ComplianceTab) => void;
  idPrefix: string;
}) {
  const { t, borderSubtleClass } = useSettings();
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  const idle = "light:text-zinc-600 light:hover:text-zinc-950 dark:text-zinc-400 dark:hover:text-zinc-100";
  const chosen = "light:border-orvexia-accent light:text-orvexia-accent-deep dark:border-orvexia-accent dark:text-orvexia-accent-pale";

  // Arrow keys, Home and End move along the tabs, as in any tab bar.
  const onKeyDown = (event: KeyboardEvent, index: number) => {
    const count = k_compliance_tabs.length;
    const next =
      event.key === "ArrowRight"
        ? (index + 1) % count
        : event.key === "ArrowLeft"
          ? (index - 1 + count) % count
          : event.key === "Home"
            ? 0
            : event.key === "End"
              ? count - 1
              : null;
    if (next === null) return;
    event.preventDefault();
    onChange(k_compliance_tabs[next].id);
    buttons.current[next]?.focus();
  };

  return (
    <div
      role="tablist"
      aria-label={t("compliance.tabsAria")}
      className={`-mx-1 flex gap-1 overflow-x-auto overflow-y-hidden border-b px-1 [scrollbar-width:thin] ${borderSubtleClass}`}
    >
      {k_compliance_tabs.map((info, index) => {
        const selected = info.id === current;
        return (
          <button
            key={info.id}
            ref={(el) => {
              buttons.current[index] = el;
            }}
            id={`${idPrefix}-${info.id}`}
            type="button"
            role="tab"
            aria-selected={selected}
            aria-controls={`${idPrefix}-panel`}
            tabIndex={selected ? 0 : -1}
            onClick={() => onChange(info.id)}
            onKeyDown={(e) => onKeyDown(e, index)}
            className={`-mb-px shrink-0 whitespace-nowrap rounded-t-md border-b-2 px-3 py-2 text-sm font-medium transition-colors ${k_focus_ring} ${
              selected ? chosen : `border-transparent ${idle}`
            }`}
          >
            {t(info.labelKey)}
          </button>
        );
      })}
    </div>
  );
}

interface SaveOutcome {
  measure: number;
  saved: boolean;
}

interface MeasureSaving {
  onSave: (measureNumber: number) => void;
  savedMeasure: number | null;
  onRefocused: () => void;
  saveOutcome: SaveOutcome | null;
  // The notes of a measure were typed into: an earlier outcome no longer holds.
  onEdited: (measureNumber: number) => void;
}

function TabContent({ tab, state, ...saving }: { tab: ComplianceTab; state: ComplianceTabState } & MeasureSaving) {
  const { data } = state;
  switch (tab) {
    case "overview":
      return data.overview === null ? null : <OverviewCards overview={data.overview} />;
    case "measures":
      return <MeasuresList measures={data.lists.measures ?? []} state={state} {...saving} />;
    case "incidents":
      return (
        <RecordCards
          records={data.lists.incidents}
          create={k_portal_targets.incidents}
          title={(r) => fieldText(r.title)}
          detail={(r) => `${fieldText(r.severity)} · ${fieldText(r.status)}`}
        />
      );
    case "risks":
      return (
        <RecordCards
          records={data.lists.risks}
          create={k_portal_targets.newRisk}
          title={(r) => fieldText(r.title)}
          // Fixed in English in both languages, as the portal writes it.
          detail={(r) => `${fieldText(r.category)} · score ${fieldText(r.riskScore)}`}
        />
      );
    case "policies":
      return <PolicyUploads uploads={data.lists.policies} />;
    case "suppliers":
      return (
        <RecordCards records={data.lists.suppliers} title={(r) => fieldText(r.name)} detail={(r) => fieldText(r.criticality)} />
      );
    case "training":
      return (
        <RecordCards
          records={data.lists.training}
          title={(r) => fieldText(r.userName)}
          detail={(r) => fieldText(r.trainingType)}
        />
      );
  }
}

function OverviewCards({ overview }: { overview: JsonObject }) {
  const { t, mutedTextClass } = useSettings();
  const figures = overviewFigures(overview);
  const cards: [labelKey: string, figure: string][] = [
    ["compliance.scoreOverall", figures.overall],
    ["compliance.scoreMeasures", figures.measures],
    ["compliance.scoreEvidence", figures.evidence],
  ];
  return (
    <div className="grid gap-4 sm:grid-cols-3">
      {cards.map(([labelKey, figure]) => (
        <SurfaceCard key={labelKey} padding="md">
          <p className={`text-xs font-semibold uppercase tracking-wider ${mutedTextClass}`}>{t(labelKey)}</p>
          <p className="mt-2 text-3xl font-semibold tabular-nums tracking-tight" data-testid="overview-figure">
            {figure}
          </p>
        </SurfaceCard>
      ))}
    </div>
  );
}

function MeasuresList({
  measures,
  state,
  onSave,
  savedMeasure,
  onRefocused,
  saveOutcome,
  onEdited,
}: { measures: JsonObject[]; state: ComplianceTabState } & MeasureSaving) {
  const { t, language, mutedTextClass, inputClass } = useSettings();
  const idPrefix = useId();
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (savedMeasure === null) return;
    list.current?.querySelector<HTMLTextAreaElement>(`textarea[data-measure="${savedMeasure}"]`)?.focus();
    onRefocused();
  }, [savedMeasure, onRefocused]);
  return (
    <div ref={list} className="flex flex-col gap-4">
      <p className={`text-sm ${mutedTextClass}`}>{t("compliance.measuresHint")}</p>
      {measures.map((measure, index) => {
        const n = measureNumberOf(measure.measureNumber);
        const heading = t("compliance.measureN", { n: fieldText(measure.measureNumber) });
        const fieldId = `${idPrefix}-${index}`;
        return (
          <SurfaceCard key={index} padding="sm" as="article" className="flex flex-col gap-3">
            <div className="flex flex-wrap items-baseline justify-between gap-x-4 gap-y-1">
              <h2 className="text-base font-semibold">
                <label htmlFor={fieldId}>{heading}</label>
              </h2>
              <p className={`text-sm ${mutedTextClass}`}>
                {fieldText(measure.status)} · {figureOrDash(measure.score)}
              </p>
            </div>
            <textarea
              id={fieldId}
              data-measure={n ?? undefined}
              rows={3}
              value={n === null ? "" : (state.notes.get(n) ?? "")}
              disabled={n === null}
              onChange={(e) => {
                if (n === null) return;
                state.setNote(n, e.target.value);
                onEdited(n);
              }}
              className={`${inputClass} w-full resize-y px-3 py-2 text-sm`}
            />
            <div className="flex flex-wrap gap-2">
              <ActionButton primary disabled={n === null} onClick={() => n !== null && onSave(n)}>
                {t("compliance.saveNotes")}
              </ActionButton>
              <ActionButton icon={Upload} onClick={() => openPortalPage(language, k_portal_targets.measures)}>
                {t("compliance.uploadInPortal")}
              </ActionButton>
              {n !== null && saveOutcome?.measure === n && (
                <p
                  role={saveOutcome.saved ? "status" : "alert"}
                  data-save-outcome={saveOutcome.saved ? "saved" : "failed"}
                  className={`inline-flex items-center gap-1.5 self-center text-sm font-medium ${
                    saveOutcome.saved
                      ? "light:text-emerald-700 dark:text-emerald-300"
                      : "light:text-red-700 dark:text-red-300"
                  }`}
                >
                  {saveOutcome.saved ? (
                    <CircleCheck aria-hidden className="h-4 w-4 shrink-0" />
                  ) : (
                    <CircleAlert aria-hidden className="h-4 w-4 shrink-0" />
                  )}
                  {t(saveOutcome.saved ? "compliance.saved" : "compliance.saveFailed")}
                </p>
              )}
            </div>
          </SurfaceCard>
        );
      })}
    </div>
  );
}

function RecordCards({
  records = [],
  create,
  title,
  detail,
}: {
  records?: JsonObject[];
  create?: string;
  title: (record: JsonObject) => string;
  detail: (record: JsonObject) => string;
}) {
  const { t, language, mutedTextClass } = useSettings();
  return (
    <>
      {create !== undefined && (
        <div>
          <ActionButton icon={Plus} onClick={() => openPortalPage(language, create)}>
            {t("compliance.newInPortal")}
          </ActionButton>
        </div>
      )}
      {records.map((record, index) => (
        <SurfaceCard key={index} padding="sm" as="article">
          <h2 className="break-words text-base font-semibold">{title(record)}</h2>
          <p className={`mt-1 break-words text-sm ${mutedTextClass}`}>{detail(record)}</p>
        </SurfaceCard>
      ))}
    </>
  );
}

// Nothing before a first answer; "no records" once the portal has said so.
function PolicyUploads({ uploads }: { uploads?: JsonObject[] }) {
  const { t, mutedTextClass } = useSettings();
  if (uploads === undefined) return null;
  if (uploads.length === 0) return <p className={`text-sm ${mutedTextClass}`}>{t("compliance.empty")}</p>;
  return (
    <>
      {uploads.map((upload, index) => (
        <SurfaceCard key={index} padding="sm" as="article">
          <p className="break-words text-sm font-medium">
            {t("compliance.measureN", { n: fieldText(upload.measureNumber) })} — {figureOrDash(upload.fileName)}
          </p>
        </SurfaceCard>
      ))}
    </>
  );
}
