import type { ReactNode } from "react";
import { TitleBar } from "../shell/TitleBar";
import { TermsGate } from "./TermsGate";

export interface WindowFrameProps {
  // A new key mounts the content afresh, with its entry animation.
  contentKey: string;
  children: ReactNode;
}

// The whole window once the terms are accepted: the title bar over one content
// area that fills the rest.
export function WindowFrame({ contentKey, children }: WindowFrameProps) {
  return (
    <TermsGate>
      <div className="flex h-full min-h-0 flex-col">
        <TitleBar />
        <div key={contentKey} data-content={contentKey} className="orvexia-view-enter relative min-h-0 flex-1">
          {children}
        </div>
      </div>
    </TermsGate>
  );
}
