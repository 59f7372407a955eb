import { useEffect, useState } from "react";
import { AgentProvider } from "./agent/AgentProvider";
import { WindowFrame } from "./gate/WindowFrame";
import { readDeviceToken } from "./portal/deviceToken";
import { k_activation_lost_event } from "./portal/enrollment";
import { AppShell } from "./shell/AppShell";
import { StartPage } from "./StartPage";

// Nothing offers the deactivation until the Settings page does.
const noDeactivation = () => {};

// Until the activation gate takes its place: behind the terms and the title
// bar, an enrolled device gets the shell inside the agent context, which ends
// when the portal no longer knows the device.
export function StartRoot() {
  const [enrolled, setEnrolled] = useState(() => readDeviceToken() !== null);
  useEffect(() => {
    const lost = () => setEnrolled(false);
    window.addEventListener(k_activation_lost_event, lost);
    return () => window.removeEventListener(k_activation_lost_event, lost);
  }, []);
  return (
    <WindowFrame contentKey={enrolled ? "active" : "activation"}>
      {enrolled ? (
        <AgentProvider>
          <AppShell onDeactivate={noDeactivation} />
        </AgentProvider>
      ) : (
        <StartPage />
      )}
    </WindowFrame>
  );
}
