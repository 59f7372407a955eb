import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  // The agent serves the build from its own origin; the development server
  // address stays the one the configuration names.
  server: { port: 1420, strictPort: true },
  build: { target: "es2022", modulePreload: { polyfill: false } },
  test: { environment: "jsdom" },
});
