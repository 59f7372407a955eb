import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import { ActivationGate } from "./gate/ActivationGate";
import { SettingsProvider } from "./settings/SettingsProvider";
import { chooseSplashForm, scheduleSplashRemoval, startClock } from "./startup/splash";

document.documentElement.classList.add("orvexia-veyra");
chooseSplashForm();
const startedAt = startClock();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <SettingsProvider>
      <ActivationGate />
    </SettingsProvider>
  </StrictMode>,
);
scheduleSplashRemoval(startedAt);
