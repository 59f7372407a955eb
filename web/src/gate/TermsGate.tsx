import { lazy, Suspense, useState, type ReactNode } from "react";
import { readStored } from "../storage/localStore";
import { FailureBoundary } from "../ui/FailureBoundary";
import { k_terms_accepted_key } from "./termsAccepted";

// Shown once per installation: fetched only when the terms are still open.
const TermsDialog = lazy(() => import("./TermsDialog").then((m) => ({ default: m.TermsDialog })));

function readTermsAccepted(): boolean {
  return readStored(k_terms_accepted_key) === "1";
}

// Until the user has accepted the terms once, the window shows only the terms
// dialog; the acceptance is remembered across starts.
export function TermsGate({ children }: { children: ReactNode }) {
  const [accepted, setAccepted] = useState(readTermsAccepted);
  if (accepted) return <>{children}</>;
  return (
    <FailureBoundary partKey="eula.title" layout="window">
      <Suspense fallback={null}>
        <TermsDialog onAccept={() => setAccepted(true)} />
      </Suspense>
    </FailureBoundary>
  );
}
