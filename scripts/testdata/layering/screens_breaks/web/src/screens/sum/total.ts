const page = () => import("../summary/itSummary");
