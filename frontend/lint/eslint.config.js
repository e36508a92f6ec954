// The page's lint: typescript-eslint's recommended rules, the rules of hooks,
// no import cycles between files, and the layer order of ../layers.txt
// between folders. It lives in this package of its own because
// typescript-eslint parses with TypeScript's library, which the compiler the
// page builds with no longer ships.
import js from "@eslint/js";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";
import { readLayers } from "./layers.js";

const sourcePaths = (folder) => (folder === "main" ? "./src/*.{ts,tsx}" : `./src/${folder}/**`);

/** For each folder, the folders it may not import: those beside and above it. */
function layerZones(levels) {
  return [...levels]
    .filter(([folder]) => folder !== "main")
    .flatMap(([target, level]) =>
      [...levels]
        .filter(([from, fromLevel]) => from !== target && fromLevel >= level)
        .map(([from, fromLevel]) => ({
          target: sourcePaths(target),
          from: sourcePaths(from),
          message: `${from} is ${fromLevel === level ? "beside" : "above"} ${target} in layers.txt.`,
        })),
    );
}

const testFiles = ["src/**/*.test.{ts,tsx}", "src/test/**"];

export default tseslint.config(
  { ignores: ["dist/", "test-results/", "lint/", "node_modules/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "import-x": importX },
    settings: { "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".tsx", ".js"] })] },
    rules: {
      "import-x/no-unresolved": "error",
      "import-x/no-cycle": "error",
      // Test fixtures name what they wait for in a pattern, even an empty one.
      "no-empty-pattern": ["error", { allowObjectPatternsAsParameters: true }],
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    // The rules of hooks themselves; the plugin's other rules judge code for
    // a compiler that the page does not use.
    rules: { "react-hooks/rules-of-hooks": "error", "react-hooks/exhaustive-deps": "error" },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    ignores: testFiles,
    rules: {
      "import-x/no-restricted-paths": [
        "error",
        {
          zones: [
            ...layerZones(readLayers()),
            { target: "./src", from: "./src/test", message: "Only tests import the test helpers." },
          ],
        },
      ],
    },
  },
);
