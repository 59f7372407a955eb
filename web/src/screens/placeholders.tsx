// Stand-ins for the screens that are not built yet, one per page the shell can
// show, each with the inputs its real screen takes. A screen that lands in its
// own folder replaces its stand-in here and in the shell's routes.
import { useId, type ReactNode } from "react";
import { useSettings } from "../settings/SettingsProvider";
import { PageHeader, SurfaceCard } from "../ui";

function Skeleton() {
  const { resolvedDark } = useSettings();
  const bar = resolvedDark ? "bg-zinc-800/70" : "bg-zinc-200/80";
  return (
    <div aria-hidden className="grid gap-4 md:grid-cols-2">
      {[0, 1].map((i) => (
        <SurfaceCard key={i} padding="md">
          <div className={`h-3 w-1/3 rounded-full ${bar}`} />
          <div className={`mt-4 h-2.5 w-4/5 rounded-full ${bar} opacity-70`} />
          <div className={`mt-2.5 h-2.5 w-3/5 rounded-full ${bar} opacity-70`} />
        </SurfaceCard>
      ))}
    </div>
  );
}

interface PlaceholderProps {
  titleKey: string;
  page: string;
  actions?: ReactNode;
  children?: ReactNode;
}

function Placeholder({ titleKey, page, actions, children }: PlaceholderProps) {
  const { t } = useSettings();
  const id = useId();
  return (
    <section aria-labelledby={id} data-screen={page} className="flex flex-col gap-5">
      <PageHeader id={id} title={t(titleKey)} actions={actions} />
      {children ?? <Skeleton />}
    </section>
  );
}

export function SignalsPage() {
  return <Placeholder titleKey="nav.logs" page="logs" />;
}

export function TicketsPage() {
  return <Placeholder titleKey="nav.tickets" page="tickets" />;
}
