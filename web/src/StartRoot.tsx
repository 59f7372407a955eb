import { useEffect, useState } from "react";
import { AgentProvider } from "./agent/AgentProvider";
import { readDeviceToken } from "./portal/deviceToken";
import { k_activation_lost_event } from "./portal/enrollment";
import { StartPage } from "./StartPage";

// Until the activation gate takes its place: the agent context runs while the
// device is enrolled and ends when the portal no longer knows it.
export function StartRoot() {
  const [enrolled, setEnrolled] = useState(() => readDeviceToken() !== null);
  useEffect(() => {
    const lost = () => setEnrolled(false);
    window.addEventListener(k_activation_lost_event, lost);
    return () => window.removeEventListener(k_activation_lost_event, lost);
  }, []);
  return enrolled ? (
    <AgentProvider>
      <StartPage enrolled />
    </AgentProvider>
  ) : (
    <StartPage enrolled={false} />
  );
}
