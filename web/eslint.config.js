// The page's lint: the TypeScript rules and the React hooks rules over the
// sources, the tests, the end-to-end scenarios and the build tools.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import { defineConfig, globalIgnores } from "eslint/config";
import globals from "globals";
import tseslint from "typescript-eslint";

export default defineConfig([
  globalIgnores(["dist/", "node_modules/"]),
  js.configs.recommended,
  tseslint.configs.recommended,
  reactHooks.configs.flat.recommended,
  {
    languageOptions: {
      ecmaVersion: 2022,
      globals: { ...globals.browser },
    },
    rules: {
      // An underscore marks a parameter a signature needs but the body does not,
      // as TypeScript's own unused-parameter check takes it.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", ignoreRestSiblings: true }],
    },
  },
  {
    // A test's probe component hands what it read out of the render on purpose.
    files: ["src/**/*.test.tsx"],
    rules: { "react-hooks/globals": "off" },
  },
  {
    files: ["vite.config.ts", "eslint.config.js", "buildtools/**", "bench/**", "e2e/**"],
    languageOptions: { globals: { ...globals.node } },
  },
]);
