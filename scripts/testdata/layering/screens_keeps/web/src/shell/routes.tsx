const summary = () => import("../screens/summary/itSummary");
const dashboard = () => import("../screens/dashboard/DashboardPage");
