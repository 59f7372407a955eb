// The page behind each dashboard card: the portal's data in full, the device's
// latest events, and a text for IT to copy. It sends no request of its own.
import { ArrowLeft, ChevronDown, ClipboardCopy, ExternalLink } from "lucide-react";
import { useId, useState } from "react";
import { useAgent } from "../../agent/AgentProvider";
import { relativeTimePhrase } from "../../i18n/relativeTime";
import { portalWebOrigin } from "../../portal/endpoints";
import { openExternalUrl } from "../../portal/externalUrl";
import { useSettings } from "../../settings/SettingsProvider";
import type { DetailKind, PageId } from "../../shell/pages";
import { copyText, OutlineButton, SurfaceCard } from "../../ui";
import { buildItSummary } from "./itSummary";
import { LiveEventsCard } from "./LiveEventsCard";
import { ComplianceDetail, Nis2Detail, VulnerabilityDetail } from "./PortalDetails";

export interface SummaryDetailViewProps {
  kind: DetailKind;
  onBack: () => void;
  navigate: (page: PageId) => void;
}

const titles: Record<DetailKind, string> = {
  vuln: "summary.detail.vulnTitle",
  sca: "summary.detail.scaTitle",
  nis2: "summary.detail.nis2Title",
};

function PortalCard({ kind }: { kind: DetailKind }) {
  const { t } = useSettings();
  const origin = portalWebOrigin();
  const link = "light:text-orvexia-accent-deep light:hover:text-orvexia-accent dark:text-orvexia-accent-pale dark:hover:text-[#ffd2b0]";
  return (
    <SurfaceCard padding="md" className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <h2 className="text-base font-semibold">{t("summary.detail.portalSection")}</h2>
        <a
          href={origin}
          target="_blank"
          rel="noreferrer noopener"
          onClick={(event) => {
            event.preventDefault();
            void openExternalUrl(origin);
          }}
          className={`inline-flex items-center gap-1.5 rounded text-sm font-medium focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent ${link}`}
        >
          {t("summary.detail.portalLink")}
          <ExternalLink aria-hidden className="h-3.5 w-3.5" />
        </a>
      </div>
      {kind === "vuln" ? <VulnerabilityDetail /> : kind === "sca" ? <ComplianceDetail /> : <Nis2Detail />}
    </SurfaceCard>
  );
}

function ItSummaryCard({ text }: { text: string }) {
  const { t, mutedTextClass } = useSettings();
  const [open, setOpen] = useState(false);
  const panel = useId();
  return (
    <SurfaceCard padding="none">
      <button
        type="button"
        aria-expanded={open}
        aria-controls={panel}
        onClick={() => setOpen((o) => !o)}
        className="flex w-full items-center justify-between gap-3 rounded-2xl px-6 py-4 text-left text-base font-semibold focus:outline-none focus-visible:ring-2 focus-visible:ring-orvexia-accent"
      >
        {t("summary.detail.itBlockTitle")}
        <ChevronDown aria-hidden className={`h-5 w-5 shrink-0 transition-transform ${open ? "rotate-180" : ""} ${mutedTextClass}`} />
      </button>
      {open && (
        <pre
          id={panel}
          data-testid="it-summary"
          className={`mx-6 mb-5 max-h-80 overflow-auto rounded-xl border p-4 font-mono text-xs leading-relaxed whitespace-pre-wrap break-words ${
            "light:border-zinc-200 light:bg-zinc-50 light:text-zinc-800 dark:border-zinc-800 dark:bg-zinc-950/70 dark:text-zinc-300"
          }`}
        >
          {text}
        </pre>
      )}
    </SurfaceCard>
  );
}

export function SummaryDetailView({ kind, onBack, navigate }: SummaryDetailViewProps) {
  const agent = useAgent();
  const { t, language, mutedTextClass } = useSettings();
  const heading = useId();
  // Composed on every render, so a copy holds what is shown at that moment.
  const itSummary = buildItSummary({
    portalSync: agent.portalSync,
    hardwareStats: agent.hardwareStats,
    securitySummary: agent.securitySummary,
    nis2Summary: agent.nis2Summary,
    lastScanLabel: agent.lastScanAt !== null ? relativeTimePhrase(agent.lastScanAt, language) : t("status.neverScan"),
  });
  return (
    <section aria-labelledby={heading} data-screen={`summary-${kind}`} className="flex flex-col gap-5">
      <div className="flex flex-col gap-3">
        <div>
          <OutlineButton onClick={onBack}>
            <ArrowLeft aria-hidden className="h-4 w-4" />
            {t("summary.detail.back")}
          </OutlineButton>
        </div>
        <header className="flex flex-col gap-3 lg:flex-row lg:items-center lg:justify-between">
          <h1 id={heading} className="min-w-0 text-xl font-semibold tracking-tight break-words">
            {t(titles[kind])}
          </h1>
          <div className="flex shrink-0 flex-wrap items-center gap-2">
            <OutlineButton onClick={() => void copyText(itSummary)}>
              <ClipboardCopy aria-hidden className="h-4 w-4" />
              {t("summary.detail.copyIt")}
            </OutlineButton>
            <OutlineButton onClick={() => navigate("tickets")}>{t("summary.detail.openTickets")}</OutlineButton>
            <OutlineButton onClick={() => navigate("security")}>{t("summary.detail.openSecurity")}</OutlineButton>
          </div>
        </header>
        <p className={`text-sm ${mutedTextClass}`}>{t("summary.detail.intro")}</p>
      </div>
      <PortalCard kind={kind} />
      <LiveEventsCard />
      <ItSummaryCard text={itSummary} />
    </section>
  );
}
