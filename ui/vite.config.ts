import { defineConfig } from "vitest/config";
import vue from "@vitejs/plugin-vue";

export default defineConfig({
  plugins: [vue()],
  // The program serves the build output from its own origin; a development server is never used.
  build: {
    target: "es2022",
    // No inline script or data URL: the page runs under a strict content security policy.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.ts", "scripts/**/*.test.mjs"],
    setupFiles: ["src/testing/laterTexts.ts"],
    // A hang detector, not a speed check: mounting the whole page in jsdom took over 30 s on a busy machine
    // running the browser tests beside it.
    testTimeout: 90_000,
  },
});
