import type { ElementType, ReactNode } from "react";
import { useSettings } from "../settings/SettingsProvider";

export interface SurfaceCardProps {
  padding?: "none" | "sm" | "md";
  as?: ElementType;
  className?: string;
  children: ReactNode;
}

const paddings = { none: "", sm: "p-4", md: "p-6" } as const;

// The rounded, bordered, shadowed surface every screen groups its content on.
export function SurfaceCard({ padding = "md", as: Element = "section", className = "", children }: SurfaceCardProps) {
  const { cardClass } = useSettings();
  return <Element className={`${cardClass} ${paddings[padding]} ${className}`.trim()}>{children}</Element>;
}
