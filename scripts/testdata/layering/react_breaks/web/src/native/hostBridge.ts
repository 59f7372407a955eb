import type { Root } from "react-dom/client";

export const root: Root | null = null;
