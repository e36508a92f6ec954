/// <reference types="vitest/config" />
import { defineConfig, type ProxyOptions } from "vite";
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

export default defineConfig({
  plugins: [react(), tailwindcss()],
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
