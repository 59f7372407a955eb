import { createContext, useContext, type ElementType, type ReactNode } from "react";

const InsideContainer = createContext(false);

// Whether the caller stands inside a PageContainer (headers then keep a tighter
// bottom margin, the container's own spacing doing the rest).
export function useInsidePageContainer(): boolean {
  return useContext(InsideContainer);
}

export interface PageContainerProps {
  as?: ElementType;
  id?: string;
  // The id of the element that names this region for assistive technology.
  labelledBy?: string;
  className?: string;
  children: ReactNode;
}

// A centred column of limited width with even vertical spacing.
export function PageContainer({ as: Element = "div", id, labelledBy, className = "", children }: PageContainerProps) {
  return (
    <Element
      id={id}
      aria-labelledby={labelledBy}
      className={`mx-auto flex w-full max-w-6xl flex-col gap-6 px-4 py-6 sm:px-6 lg:px-8 ${className}`.trim()}
    >
      <InsideContainer.Provider value={true}>{children}</InsideContainer.Provider>
    </Element>
  );
}
