// The browser suite: real `mervo serve` processes driven through Debian's
// Chromium. Files run one after another so the two cores stay free for the
// browser and the server under test.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    root: import.meta.dirname,
    include: ["**/*.e2e.ts"],
    environment: "node",
    globalSetup: ["./support/globalSetup.ts"],
    fileParallelism: false,
    testTimeout: 20_000,
    hookTimeout: 30_000,
    reporters: ["verbose"],
  },
});
