// First, so that its fetch starts before the rest of the script runs.
import { startLanguageReady } from "./startup/languageTable";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import { listenForAppUpdates } from "./agent/appUpdateEvents";
import { ActivationGate } from "./gate/ActivationGate";
import { SettingsProvider } from "./settings/SettingsProvider";
import { chooseSplashForm, scheduleSplashRemoval, showStartFailure, startClock } from "./startup/splash";

// First of all: the native side tells of an update only once, and whatever
// is drawn then (the terms, the activation) must not make the page miss it.
listenForAppUpdates();
document.documentElement.classList.add("orvexia-veyra");
chooseSplashForm();
const startedAt = startClock();
// The stored language's table before the first drawing (the splash covers the
// wait, if any is left by then); without any table, only the splash.
startLanguageReady.then(
  () => {
    createRoot(document.getElementById("root")!).render(
      <StrictMode>
        <SettingsProvider>
          <ActivationGate />
        </SettingsProvider>
      </StrictMode>,
    );
    scheduleSplashRemoval(startedAt);
  },
  (e: unknown) => {
    console.warn("[orvexia] language table:", e);
    showStartFailure();
  },
);
