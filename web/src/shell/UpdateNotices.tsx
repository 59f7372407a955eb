// Announcements above every page: an application update the native check
// found, and a newer release the portal lists. Each can be dismissed. Neither
// leads to Settings, which has nothing about updates: the application update
// comes from IT or the portal, and a release brings its own links.
import { CircleArrowUp, ExternalLink, X } from "lucide-react";
import type { ReactNode } from "react";
import { useAgent } from "../agent/AgentProvider";
import { openExternalUrl, safeExternalUrl } from "../portal/externalUrl";
import { useSettings } from "../settings/SettingsProvider";

export function UpdateNotices() {
  const { veyraUpdateNudge, portalReleaseNudge, dismissVeyraUpdateNudge, dismissPortalReleaseNudge } = useAgent();
  const { t } = useSettings();
  if (!veyraUpdateNudge && !portalReleaseNudge) return null;
  const links = portalReleaseNudge
    ? (
        [
          ["settings.portalReleaseOpenPortal", portalReleaseNudge.portalHomeUrl, false],
          ["settings.portalDownloadWindows", portalReleaseNudge.windowsUrl, true],
          ["settings.portalDownloadMacArm", portalReleaseNudge.macOsArm64Url, true],
          ["settings.portalDownloadMacIntel", portalReleaseNudge.macOsX64Url, true],
        ] as const
      ).flatMap(([label, url, download]) => {
        const safe = safeExternalUrl(url);
        return safe === undefined ? [] : [{ label: t(label), url: safe, download }];
      })
    : [];
  return (
    <section aria-label={t("settings.updatesTitle")} data-testid="update-notices" className="flex flex-col gap-3">
      {veyraUpdateNudge && (
        <Notice
          kind="app"
          title={t("updateNudge.veyraTitle")}
          body={t("updateNudge.veyraBody", { version: veyraUpdateNudge.version })}
          onDismiss={dismissVeyraUpdateNudge}
        />
      )}
      {portalReleaseNudge && (
        <Notice
          kind="portal"
          title={t("updateNudge.portalTitle")}
          // The text points to an installer "below" only when a download
          // link stands there; the portal's own link alone is none.
          body={t(links.some((link) => link.download) ? "updateNudge.portalBody" : "updateNudge.portalBodyNoLinks", {
            latest: portalReleaseNudge.latestVersion,
            current: portalReleaseNudge.currentVersion,
          })}
          onDismiss={dismissPortalReleaseNudge}
        >
          {links.length > 0 && links.map((link) => <ReleaseLink key={link.label} label={link.label} url={link.url} />)}
        </Notice>
      )}
    </section>
  );
}

function Notice({
  kind,
  title,
  body,
  onDismiss,
  children,
}: {
  kind: string;
  title: string;
  body: string;
  onDismiss: () => void;
  children?: ReactNode;
}) {
  const { t } = useSettings();
  const box = "light:border-amber-300 light:bg-amber-50 dark:border-amber-500/35 dark:bg-amber-500/[0.07]";
  const heading = "light:text-amber-900 dark:text-amber-200";
  const text = "light:text-zinc-700 dark:text-zinc-300";
  return (
    <div role="status" data-notice={kind} className={`relative rounded-2xl border p-4 pr-12 ${box}`}>
      <button
        type="button"
        aria-label={t("updateNudge.dismiss")}
        onClick={onDismiss}
        className={`absolute right-2.5 top-2.5 grid h-8 w-8 place-items-center rounded-lg transition-colors ${
          "light:text-zinc-500 light:hover:bg-black/5 light:hover:text-zinc-900 dark:text-zinc-400 dark:hover:bg-white/10 dark:hover:text-zinc-100"
        }`}
      >
        <X aria-hidden className="h-4 w-4" />
      </button>
      <div className="flex items-start gap-3">
        <CircleArrowUp aria-hidden className={`mt-0.5 h-5 w-5 shrink-0 ${heading}`} />
        <div className="min-w-0">
          <p className={`font-semibold ${heading}`}>{title}</p>
          <p className={`mt-1 text-sm break-words ${text}`}>{body}</p>
          {children && <div className="mt-3 flex flex-wrap gap-2">{children}</div>}
        </div>
      </div>
    </div>
  );
}

// A new-window link that opens only through the checked helper, in the
// default browser.
function ReleaseLink({ label, url }: { label: string; url: string }) {
  return (
    <a
      href={url}
      target="_blank"
      rel="noreferrer noopener"
      onClick={(event) => {
        event.preventDefault();
        void openExternalUrl(url);
      }}
      className={`inline-flex items-center gap-1.5 rounded-lg px-3 py-1.5 text-sm font-medium transition-colors ${
        "light:text-amber-900 light:hover:bg-amber-100 dark:text-amber-200 dark:hover:bg-amber-500/15"
      }`}
    >
      {label}
      <ExternalLink aria-hidden className="h-3.5 w-3.5" />
    </a>
  );
}
