// The organisation manager's session for the screens that act for a person.
// Mounted inside the agent context, so it lives only while the device is
// enrolled; the session itself outlives it (the token file and its
// description stay until sign-out).
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { managerLogin, managerLogout, restoreManagerSession, type ManagerSession } from "../portal/managerSession";

export interface ManagerAuthValue {
  session: ManagerSession | null;
  // Until the first restore has finished.
  loading: boolean;
  login: (email: string, password: string) => Promise<void>;
  logout: () => Promise<void>;
  refresh: () => Promise<void>;
}

export const ManagerAuthContext = createContext<ManagerAuthValue | null>(null);

export function useManagerAuth(): ManagerAuthValue {
  const value = useContext(ManagerAuthContext);
  if (!value) throw new Error("useManagerAuth must be used within ManagerAuthProvider");
  return value;
}

export function ManagerAuthProvider({ children }: { children: ReactNode }) {
  const [session, setSession] = useState<ManagerSession | null>(null);
  const [loading, setLoading] = useState(true);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const restore = useCallback(async () => {
    try {
      const restored = await restoreManagerSession();
      if (mounted.current) setSession(restored);
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, []);

  const refresh = useCallback(async () => {
    setLoading(true);
    await restore();
  }, [restore]);

  // The provider starts out loading, so the first restore needs no refresh.
  useEffect(() => {
    void restore();
  }, [restore]);

  // A failed sign-in reaches the caller and leaves the session as it was.
  const login = useCallback(async (email: string, password: string) => {
    const next = await managerLogin(email, password);
    if (mounted.current) setSession(next);
  }, []);

  const logout = useCallback(async () => {
    await managerLogout();
    if (mounted.current) setSession(null);
  }, []);

  const value = useMemo<ManagerAuthValue>(
    () => ({ session, loading, login, logout, refresh }),
    [session, loading, login, logout, refresh],
  );
  return <ManagerAuthContext.Provider value={value}>{children}</ManagerAuthContext.Provider>;
}
