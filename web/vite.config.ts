import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { bundleSizeReport } from "./buildtools/bundleSize";
import { languagePreload } from "./buildtools/languagePreload";

// Build-time settings, given by the native build (src/config/CMakeLists.txt).
const portalBareHost = process.env.ORVEXIA_PORTAL_BARE_HOST || "orvexia-portal.example";
const enrollUrl = process.env.ORVEXIA_PAGE_ENROLL_URL || `https://www.${portalBareHost}/api/agent/enroll`;

export default defineConfig({
  plugins: [react(), tailwindcss(), languagePreload(), bundleSizeReport()],
  define: {
    __ORVEXIA_ENROLL_URL__: JSON.stringify(enrollUrl),
    __ORVEXIA_PORTAL_BARE_HOST__: JSON.stringify(portalBareHost),
  },
  // The agent serves the build from its own origin; the development server
  // address stays the one the configuration names.
  server: { port: 1420, strictPort: true },
  // Each licence notice once, at the end of its file: in place, every lucide
  // icon's module carries the same one again, which the first load pays for.
  esbuild: { legalComments: "eof" },
  // The PDF library and its fonts are chunks of about 850 KB each, fetched only
  // when a report is made; what the start page loads is held to its budget by
  // the bundle-size report.
  // Screens other than the dashboard are chunks of their own, fetched when first
  // opened; pieces they share are merged into chunks of a useful size rather
  // than a file per icon.
  build: {
    target: "es2022",
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 900,
    rollupOptions: { output: { experimentalMinChunkSize: 8_000 } },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/testing/setup.ts"],
    restoreMocks: true,
    // The rendering tests share the machine with native builds and the other
    // test runners; 5 s is too little under such load.
    testTimeout: 20_000,
  },
});
