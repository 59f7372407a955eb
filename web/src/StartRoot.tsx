import { useEffect, useState } from "react";
import { AgentProvider } from "./agent/AgentProvider";
import { WindowFrame } from "./gate/WindowFrame";
import { readDeviceToken } from "./portal/deviceToken";
import { k_activation_lost_event } from "./portal/enrollment";
import { AppShell } from "./shell/AppShell";

// Nothing offers the deactivation until the Settings page does.
const noDeactivation = () => {};

// Until the activation gate and screen take their place: behind the terms and
// the title bar the shell, inside the agent context while the device is
// enrolled. The context ends when the portal no longer knows the device, and
// an unenrolled device has nothing to sync.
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
        <AppShell onDeactivate={noDeactivation} />
      )}
    </WindowFrame>
  );
}
