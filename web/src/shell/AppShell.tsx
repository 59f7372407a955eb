import { lazy, Suspense, useCallback, useEffect, useRef, useState } from "react";
import { useAgent } from "../agent/AgentProvider";
import { useSettings } from "../settings/SettingsProvider";
import { FailureBoundary } from "../ui/FailureBoundary";
import { highlightedPageOf, isKnownPage, k_navigate_event, k_start_page, pageFromNavigateEvent } from "./pages";
import { PageView } from "./routes";
import { scrollBackToTop } from "./scrollBackToTop";
import { readSidebarCollapsed, writeSidebarCollapsed } from "./shellStore";
import { SideNav } from "./SideNav";
import { StatusHeader } from "./StatusHeader";
import { useLayoutVariant } from "./useLayoutVariant";

// What most starts never show comes when it is first needed: the notices of an
// update or of an isolated network, and the bar of a window narrower than the
// desktop window's minimum.
const UpdateNotices = lazy(() => import("./UpdateNotices").then((m) => ({ default: m.UpdateNotices })));
const IsolationBanner = lazy(() => import("./IsolationBanner").then((m) => ({ default: m.IsolationBanner })));
const BottomNav = lazy(() => import("./BottomNav").then((m) => ({ default: m.BottomNav })));

export interface AppShellProps {
  // Handed on to the Settings page, which offers the deactivation.
  onDeactivate: () => void;
}

// The activated application: the navigation for the window's width, and the
// current page under the shared notices and status header.
export function AppShell({ onDeactivate }: AppShellProps) {
  const { shellClass } = useSettings();
  const { veyraUpdateNudge, portalReleaseNudge, networkIsolated } = useAgent();
  const variant = useLayoutVariant();
  // Any text: the navigation event may name a page this build does not know.
  const [page, setPage] = useState<string>(k_start_page);
  const [collapsed, setCollapsed] = useState(readSidebarCollapsed);
  const scrollArea = useRef<HTMLDivElement>(null);

  useEffect(() => writeSidebarCollapsed(collapsed), [collapsed]);

  useEffect(() => {
    const onNavigate = (event: Event) => {
      const next = pageFromNavigateEvent(event);
      if (next !== null) setPage(next);
    };
    window.addEventListener(k_navigate_event, onNavigate);
    return () => window.removeEventListener(k_navigate_event, onNavigate);
  }, []);

  // A new page starts at its top, wherever the last one was left.
  useEffect(() => {
    const area = scrollArea.current;
    return area ? scrollBackToTop(area) : undefined;
  }, [page]);

  const navigate = useCallback((next: string) => setPage(next), []);
  const toggle = useCallback(() => setCollapsed((c) => !c), []);
  const highlighted = highlightedPageOf(page);
  const bottom = variant === "bottom";

  const padding = variant === "rail" ? "px-3 sm:px-5" : "px-4 sm:px-6 md:px-7 xl:px-10";

  return (
    <div
      data-layout={variant}
      className={`orvexia-app-shell ${shellClass} flex h-full overflow-hidden ${bottom ? "flex-col" : "flex-row"}`}
    >
      {!bottom && (
        <SideNav
          current={page}
          highlighted={highlighted}
          navigate={navigate}
          collapsed={collapsed}
          toggle={toggle}
          variant={variant === "rail" ? "rail" : "full"}
        />
      )}
      {/* Under the bottom bar the content may scroll past it, but what is
          brought into view (a focused control, a new message) stops above it. */}
      <div
        ref={scrollArea}
        data-testid="shell-scroll"
        className={`orvexia-app-scroll min-h-0 min-w-0 flex-1 overflow-x-hidden overflow-y-scroll ${
          bottom
            ? "pb-[calc(4.25rem+env(safe-area-inset-bottom))] scroll-pb-[calc(4.25rem+env(safe-area-inset-bottom))]"
            : ""
        }`}
      >
        <div
          key={page}
          data-page={page}
          className={`orvexia-view-enter mx-auto flex w-full max-w-[min(90rem,100%)] flex-col gap-5 py-5 sm:py-6 ${padding}`}
        >
          {(veyraUpdateNudge !== null || portalReleaseNudge !== null) && (
            <FailureBoundary partKey="settings.updatesTitle" layout="section">
              <Suspense fallback={null}>
                <UpdateNotices />
              </Suspense>
            </FailureBoundary>
          )}
          {networkIsolated && (
            <FailureBoundary partKey="isolation.title" layout="section">
              <Suspense fallback={null}>
                <IsolationBanner />
              </Suspense>
            </FailureBoundary>
          )}
          {isKnownPage(page) && (
            <>
              <StatusHeader />
              <PageView page={page} navigate={navigate} onDeactivate={onDeactivate} />
            </>
          )}
        </div>
      </div>
      {bottom && (
        <Suspense fallback={null}>
          <BottomNav highlighted={highlighted} navigate={navigate} />
        </Suspense>
      )}
    </div>
  );
}
