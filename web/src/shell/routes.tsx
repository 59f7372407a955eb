// Which screen each page id shows, with the inputs each screen takes.
import { CompliancePage } from "../screens/compliance/CompliancePage";
import { DashboardPage } from "../screens/dashboard/DashboardPage";
import { HandbookPage } from "../screens/handbook/HandbookPage";
import { SecurityHealthPage } from "../screens/health/SecurityHealthPage";
import { SettingsPage } from "../screens/settings/SettingsPage";
import { SignalsPage } from "../screens/signals/SignalsPage";
import { SummaryDetailView } from "../screens/summary/SummaryDetailView";
import { TicketsPage } from "../screens/tickets/TicketsPage";
import { detailKindOf, type PageId } from "./pages";

export interface PageViewProps {
  page: PageId;
  navigate: (page: PageId) => void;
  onDeactivate: () => void;
}

export function PageView({ page, navigate, onDeactivate }: PageViewProps) {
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
