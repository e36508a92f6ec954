// The boot benchmark runs on the browser suite's set-up, apart from the tests.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    root: import.meta.dirname,
    include: ["bench/*.ts"],
    environment: "node",
    globalSetup: ["./support/globalSetup.ts"],
    hookTimeout: 30_000,
  },
});
