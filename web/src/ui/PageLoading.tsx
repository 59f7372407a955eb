import { LoaderCircle } from "lucide-react";
import { useSettings } from "../settings/SettingsProvider";

// What stands in a screen's place while its code is still being fetched.
export function PageLoading({ className = "" }: { className?: string }) {
  const { t, mutedTextClass } = useSettings();
  return (
    <div
      role="status"
      data-testid="page-loading"
      className={`flex items-center justify-center gap-2 py-16 text-sm ${mutedTextClass} ${className}`.trim()}
    >
      <LoaderCircle aria-hidden className="h-5 w-5 animate-spin text-orvexia-accent motion-reduce:animate-none" />
      {t("header.ipLoading")}
    </div>
  );
}
