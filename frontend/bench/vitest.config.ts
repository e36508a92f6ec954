// The store's micro-benchmark runs apart from the tests: `npm run bench:store`.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    root: import.meta.dirname,
    include: ["*.bench.ts"],
    environment: "jsdom",
  },
});
