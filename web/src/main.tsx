import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import { App } from "./App";
import { nativeBridge } from "./native";

document.getElementById("splash")?.remove();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App bridge={nativeBridge()} />
  </StrictMode>,
);
