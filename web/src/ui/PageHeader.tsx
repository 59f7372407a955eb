import type { ReactNode } from "react";
import { useSettings } from "../settings/SettingsProvider";
import { useInsidePageContainer } from "./PageContainer";

export interface PageHeaderProps {
  title: ReactNode;
  id?: string;
  subtitle?: ReactNode;
  // Buttons on the right (below the title on narrow windows).
  actions?: ReactNode;
  variant?: "compact" | "large";
  // In a column whose own gap spaces its children: no margin of its own below.
  flush?: boolean;
}

// A page's level-one title with an optional muted subtitle and actions.
export function PageHeader({ title, id, subtitle, actions, variant = "compact", flush = false }: PageHeaderProps) {
  const { mutedTextClass, borderSubtleClass } = useSettings();
  const nested = useInsidePageContainer();
  const large = variant === "large";
  const spacing = nested || flush ? "mb-0" : large ? "mb-8" : "mb-6";
  return (
    <header
      className={`flex flex-col gap-3 sm:flex-row sm:justify-between ${
        subtitle === undefined ? "sm:items-center" : "sm:items-start"
      } ${spacing} ${
        large ? `border-b pb-5 ${borderSubtleClass}` : ""
      }`}
    >
      <div className="min-w-0">
        <h1
          id={id}
          className={large ? "text-2xl font-semibold tracking-tight sm:text-3xl" : "text-xl font-semibold tracking-tight"}
        >
          {title}
        </h1>
        {subtitle !== undefined && <p className={`mt-1 text-sm ${mutedTextClass}`}>{subtitle}</p>}
      </div>
      {actions !== undefined && <div className="flex shrink-0 flex-wrap items-center gap-2">{actions}</div>}
    </header>
  );
}
