// The fixtures every browser test uses: the shared Chromium, a fresh context
// and page per test that records what went wrong on the page, and a
// screenshot of the page when a test fails.
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { chromium, type Browser, type Page } from "playwright-core";
import { inject, test as base } from "vitest";
import { startMervo, type Mervo, type MervoOptions } from "./mervo";

export const resultsDir = resolve(import.meta.dirname, "../../test-results");

/** Everything the page complained about: console errors, uncaught errors,
 * content-policy violations and requests that got no answer. */
export interface PageTrouble {
  messages: string[];
}

interface Fixtures {
  browser: Browser;
  page: Page;
  trouble: PageTrouble;
  /** Starts `mervo serve` for this test; it is stopped when the test ends. */
  mervo: (options?: MervoOptions) => Promise<Mervo>;
}

/** A call answered 404 is an operation that is not built yet; the console's
 * report of it is expected and not counted as trouble. */
const unknownOperationAnswer = /\/rpc\/\w+$/;

function watchPage(page: Page): PageTrouble {
  const trouble: PageTrouble = { messages: [] };
  const unknownOperations = new Set<string>();
  page.on("response", async (response) => {
    if (response.status() === 404 && unknownOperationAnswer.test(response.url())) {
      unknownOperations.add(response.url());
    }
  });
  page.on("console", (message) => {
    if (message.type() !== "error") return;
    const url = message.location().url;
    const failedLoad = /Failed to load resource/.test(message.text());
    if (failedLoad && unknownOperations.has(url)) return;
    // The browser asks for the site's icon on its own; a window shows none.
    if (failedLoad && url.endsWith("/favicon.ico")) return;
    trouble.messages.push(`console: ${message.text()} (${url})`);
  });
  page.on("pageerror", (error) => trouble.messages.push(`uncaught: ${error.message}`));
  page.on("requestfailed", (request) =>
    trouble.messages.push(`request failed: ${request.url()} ${request.failure()?.errorText ?? ""}`),
  );
  return trouble;
}

function fileName(testName: string): string {
  return testName
    .replace(/[^\w-]+/g, "-")
    .replace(/^-|-$/g, "")
    .slice(0, 120);
}

export const test = base.extend<Fixtures>({
  browser: [
    async ({}, use) => {
      const browser = await chromium.connect(inject("chromiumEndpoint"));
      await use(browser);
      await browser.close();
    },
    { scope: "file" },
  ],
  // The page depends on `mervo` so that its context closes first: the server
  // waits for open connections when it stops.
  page: async ({ browser, mervo: _, task }, use) => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await use(page);
    if (task.result?.state === "fail") {
      mkdirSync(resultsDir, { recursive: true });
      await page.screenshot({ path: join(resultsDir, `${fileName(task.name)}.png`) }).catch(() => {});
    }
    await context.close();
  },
  trouble: async ({ page }, use) => {
    await use(watchPage(page));
  },
  mervo: async ({}, use) => {
    const started: Mervo[] = [];
    await use(async (options = {}) => {
      const mervo = await startMervo({ thumbnailBase: inject("thumbnailBase"), ...options });
      started.push(mervo);
      return mervo;
    });
    await Promise.all(started.map((mervo) => mervo.stop()));
  },
});
