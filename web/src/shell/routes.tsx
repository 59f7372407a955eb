// Which screen each page id shows, with the inputs each screen takes. The
// dashboard, the page the shell opens on, comes with the start page; every
// other screen is fetched the first time it is opened, with a loading line
// meanwhile. A screen that fails, in its drawing or in the fetch of its code,
// fails alone: the shell around it stays, and the next page opened starts with
// a boundary of its own.
import { lazy, Suspense } from "react";
import { DashboardPage } from "../screens/dashboard/DashboardPage";
import { FailureBoundary } from "../ui/FailureBoundary";
import { PageLoading } from "../ui/PageLoading";
import { detailKindOf, pageLabelKey, type PageId } from "./pages";

const CompliancePage = lazy(() => import("../screens/compliance/CompliancePage").then((m) => ({ default: m.CompliancePage })));
const HandbookPage = lazy(() => import("../screens/handbook/HandbookPage").then((m) => ({ default: m.HandbookPage })));
const SecurityHealthPage = lazy(() =>
  import("../screens/health/SecurityHealthPage").then((m) => ({ default: m.SecurityHealthPage })),
);
const SettingsPage = lazy(() => import("../screens/settings/SettingsPage").then((m) => ({ default: m.SettingsPage })));
const SignalsPage = lazy(() => import("../screens/signals/SignalsPage").then((m) => ({ default: m.SignalsPage })));
const SummaryDetailView = lazy(() =>
  import("../screens/summary/SummaryDetailView").then((m) => ({ default: m.SummaryDetailView })),
);
const TicketsPage = lazy(() => import("../screens/tickets/TicketsPage").then((m) => ({ default: m.TicketsPage })));

export interface PageViewProps {
  page: PageId;
  navigate: (page: PageId) => void;
  onDeactivate: () => void;
}

export function PageView(props: PageViewProps) {
  return (
    <FailureBoundary key={props.page} partKey={pageLabelKey(props.page)} layout="section">
      <Suspense fallback={<PageLoading />}>
        <Page {...props} />
      </Suspense>
    </FailureBoundary>
  );
}

function Page({ page, navigate, onDeactivate }: PageViewProps) {
  const kind = detailKindOf(page);
  if (kind !== null) return <SummaryDetailView kind={kind} onBack={() => navigate("dashboard")} navigate={navigate} />;
  switch (page) {
    case "dashboard":
      return <DashboardPage navigate={navigate} />;
    case "security":
      return <SecurityHealthPage />;
    case "logs":
      return <SignalsPage />;
    case "tickets":
      return <TicketsPage />;
    case "settings":
      return <SettingsPage onDeactivate={onDeactivate} />;
    case "handbook":
      return <HandbookPage navigate={navigate} />;
    case "compliance":
      return <CompliancePage navigate={navigate} />;
    default:
      return null;
  }
}
