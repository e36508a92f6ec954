import { existsSync } from "node:fs";
import { chromium } from "playwright-core";
import type { TestProject } from "vitest/node";
import { chromiumArgs, chromiumPath } from "./chromium";
import { mervoExecutable } from "./mervo";
import { startThumbnailHost } from "./thumbnails";

declare module "vitest" {
  export interface ProvidedContext {
    chromiumEndpoint: string;
    thumbnailBase: string;
  }
}

/** One Chromium for the whole run: every test file connects to it and every
 * test opens a fresh context. Playwright starts the browser with a new empty
 * profile folder of its own. */
export default async function setup(project: TestProject) {
  if (!existsSync(mervoExecutable)) {
    throw new Error(`${mervoExecutable} is missing: run ./scripts/build first`);
  }
  const thumbnails = await startThumbnailHost();
  const browser = await chromium.launchServer({
    executablePath: chromiumPath,
    headless: true,
    args: chromiumArgs,
  });
  project.provide("chromiumEndpoint", browser.wsEndpoint());
  project.provide("thumbnailBase", thumbnails.base);
  return async () => {
    await browser.close();
    await thumbnails.close();
  };
}
