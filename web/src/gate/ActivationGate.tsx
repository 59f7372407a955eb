// Decides, for the whole life of the page, what the window shows under its
// title bar: the short wait while an enrolled device's registration is
// confirmed, the activation screen for a device without a token, or the
// application. The registration is confirmed again whenever the window gets
// the focus or becomes visible, and the enrolment ends as soon as the portal
// no longer knows the device.
import { lazy, Suspense, useCallback, useEffect, useRef, useState } from "react";
import { AgentProvider } from "../agent/AgentProvider";
import { ManagerAuthProvider } from "../agent/ManagerAuthProvider";
import { readDeviceToken } from "../portal/deviceToken";
import { deenrollDevice, k_activation_lost_event, verifyRegistration } from "../portal/enrollment";
import { AppShell } from "../shell/AppShell";
import { FailureBoundary } from "../ui/FailureBoundary";
import { PageLoading } from "../ui/PageLoading";
import { RegistrationWait } from "./RegistrationWait";
import { WindowFrame } from "./WindowFrame";

// Shown only to a device without a token: an enrolled device never fetches it.
const ActivationScreen = lazy(() => import("./ActivationScreen").then((m) => ({ default: m.ActivationScreen })));

// The longest the window waits for the portal before showing the application.
export const k_registration_wait_ms = 2_000;

const isEnrolled = () => (readDeviceToken() ?? "").trim() !== "";

export function ActivationGate() {
  const [active, setActive] = useState(isEnrolled);
  const [verifying, setVerifying] = useState(isEnrolled);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const deactivate = useCallback(() => {
    void deenrollDevice();
    if (mounted.current) setActive(false);
  }, []);

  // Only ever moves towards the activation screen: an unreachable portal
  // ("offline") keeps the enrolment, so overlapping checks cannot undo each
  // other. A "revoked" ends the enrolment only while the token it was asked
  // for is still the stored one: a slow answer about an enrolment that has
  // since been replaced says nothing about the new one.
  const checkRegistration = useCallback(async () => {
    const token = readDeviceToken();
    if (token === null || token.trim() === "") {
      deactivate();
      return;
    }
    if ((await verifyRegistration(token)) === "revoked" && readDeviceToken() === token) deactivate();
  }, [deactivate]);

  useEffect(() => {
    if (!isEnrolled()) {
      // The token can be gone by the time the gate is mounted (another
      // window's de-enrolment); the wait then ends at once.
      // eslint-disable-next-line react-hooks/set-state-in-effect
      setVerifying(false);
      return;
    }
    let current = true;
    const cap = setTimeout(() => setVerifying(false), k_registration_wait_ms);
    void checkRegistration().finally(() => {
      if (current) setVerifying(false);
    });
    return () => {
      current = false;
      clearTimeout(cap);
    };
  }, [checkRegistration]);

  useEffect(() => {
    if (!active) return;
    const onFocus = () => void checkRegistration();
    const onVisibility = () => {
      if (document.visibilityState === "visible") void checkRegistration();
    };
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [active, checkRegistration]);

  useEffect(() => {
    window.addEventListener(k_activation_lost_event, deactivate);
    return () => window.removeEventListener(k_activation_lost_event, deactivate);
  }, [deactivate]);

  const onActivated = useCallback(() => setActive(true), []);
  const onDeactivate = useCallback(async () => {
    await deenrollDevice();
    if (mounted.current) setActive(false);
  }, []);

  // Whatever fails here is caught before it blanks the window: the terms, the
  // title bar or the frame by the outer boundary, the content under the title
  // bar (the activation screen, the application outside its screens) by the
  // inner one, which the frame mounts afresh with each change of content.
  return (
    <FailureBoundary partKey="header.brand" layout="window">
      <WindowFrame contentKey={active ? "active" : "activation"}>
        <FailureBoundary partKey={active ? "header.brand" : "app.partActivation"} layout="window">
          {verifying ? (
            <RegistrationWait />
          ) : active ? (
            <AgentProvider>
              <ManagerAuthProvider>
                <AppShell onDeactivate={() => void onDeactivate()} />
              </ManagerAuthProvider>
            </AgentProvider>
          ) : (
            <Suspense fallback={<PageLoading className="h-full" />}>
              <ActivationScreen onActivated={onActivated} />
            </Suspense>
          )}
        </FailureBoundary>
      </WindowFrame>
    </FailureBoundary>
  );
}
