/// <reference types="vitest/config" />
import { defineConfig, type Plugin, type ProxyOptions } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// `npm run dev` can talk to a running `mervo serve`: set MERVO_DEV_BACKEND to
// its address (http://127.0.0.1:<port>) and open the dev page with the token
// fragment that the backend printed. The backend accepts only its own Host
// and Origin, so the proxy presents both as the backend's.
declare const process: { env: Record<string, string | undefined> };
const backend = process.env.MERVO_DEV_BACKEND;
const toBackend: ProxyOptions | undefined = backend
  ? { target: backend, changeOrigin: true, headers: { origin: backend } }
  : undefined;

/** The entry script fetches the rest of the page with import() once it has
 * started the library load. A modulepreload link lets the browser fetch and
 * compile that script beside the entry, rather than after it, so it is ready
 * before the library's answer keeps the page's thread busy. */
function preloadPageScript(): Plugin {
  let base = "/";
  return {
    name: "mervo-preload-page-script",
    apply: "build",
    configResolved: (config) => void (base = config.base),
    transformIndexHtml: {
      order: "post",
      handler: (_html, { bundle }) =>
        Object.values(bundle ?? {})
          .filter((output) => output.type === "chunk" && output.facadeModuleId?.endsWith("/src/page.tsx"))
          .map((chunk) => ({
            tag: "link",
            attrs: { rel: "modulepreload", href: base + chunk.fileName },
            injectTo: "head",
          })),
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), preloadPageScript()],
  server: toBackend ? { proxy: { "/rpc": toBackend, "/session": toBackend, "/audio": toBackend } } : {},
  build: {
    outDir: "dist",
    assetsDir: "assets",
    // The page runs under a strict content policy that admits no data: URLs,
    // so every font and image has to be a file of its own.
    assetsInlineLimit: 0,
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./src/test/setup.ts"],
    css: false,
  },
});
