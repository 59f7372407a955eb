import { useEffect, useState } from "react";
import { ShieldCheck, TriangleAlert } from "lucide-react";
import type { NativeBridge } from "./native";

type RoundTrip =
  | { state: "pending" }
  | { state: "ok"; value: unknown }
  | { state: "error"; message: string };

// Until the real screens land: the product name and one command round trip.
export function App({ bridge }: { bridge: NativeBridge }) {
  const [result, setResult] = useState<RoundTrip>({ state: "pending" });

  useEffect(() => {
    let live = true;
    bridge
      .invoke("get_usb_status")
      .then((value) => live && setResult({ state: "ok", value }))
      .catch((e: unknown) => live && setResult({ state: "error", message: String(e) }));
    return () => {
      live = false;
    };
  }, [bridge]);

  return (
    <main className="flex min-h-screen flex-col items-center justify-center gap-6 bg-slate-900 text-slate-100">
      <h1 className="flex items-center gap-3 text-4xl font-semibold" data-testid="product-name">
        <ShieldCheck className="h-10 w-10 text-[#C45C26]" aria-hidden />
        Orvexia
      </h1>
      <section
        data-testid="round-trip"
        data-state={result.state}
        className="max-w-xl rounded-lg border border-slate-700 bg-slate-800 p-4 font-mono text-sm"
      >
        {result.state === "pending" && "get_usb_status …"}
        {result.state === "ok" && (
          <pre className="whitespace-pre-wrap">{JSON.stringify(result.value, null, 2)}</pre>
        )}
        {result.state === "error" && (
          <span className="flex items-center gap-2 text-red-400">
            <TriangleAlert className="h-4 w-4" aria-hidden />
            {result.message}
          </span>
        )}
      </section>
    </main>
  );
}
