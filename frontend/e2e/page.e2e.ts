import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { expect, inject } from "vitest";
import { resultsDir, test } from "./support/browser";
import { navEntry, openFrame, playlistEntry } from "./support/frame";
import { libraryText, playlist, song, videoId } from "./support/library";

function sampleLibrary(): string {
  const images = inject("thumbnailBase");
  const songs = [1, 2, 3, 4, 5].map((n) => song(n, images));
  return libraryText(
    [playlist("Late night drive", songs.slice(0, 4)), playlist("Sunday morning", songs.slice(4))],
    songs.slice(0, 3),
  );
}

/** Collects the content-policy violations the page reports to itself. */
async function recordPolicyViolations(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const violations: string[] = [];
    (window as unknown as { policyViolations: string[] }).policyViolations = violations;
    document.addEventListener("securitypolicyviolation", (event) =>
      violations.push(`${event.effectiveDirective} refused ${event.blockedURI}`),
    );
  });
}

/** Waits until the fonts and every image on the page have loaded. */
async function settled(page: Page): Promise<void> {
  await page.evaluate(async () => {
    await document.fonts.ready;
    await Promise.all([...document.images].map((image) => (image.complete ? null : image.decode().catch(() => null))));
  });
}

test("the page runs under its content policy with nothing reported", async ({ page, trouble, mervo }) => {
  const server = await mervo({ library: sampleLibrary(), downloads: [1, 2, 3].map(videoId) });
  await recordPolicyViolations(page);
  const index = page.waitForResponse((response) => new URL(response.url()).pathname === "/");
  await openFrame(page, server.address);

  const headers = (await index).headers();
  expect(headers["content-security-policy"]).toContain("script-src 'self'");
  expect(headers["x-content-type-options"]).toBe("nosniff");

  for (const label of ["Search", "Downloads", "Listen now"]) await navEntry(page, label).click();
  if ((await playlistEntry(page, "Late night drive").count()) > 0) {
    await playlistEntry(page, "Late night drive").click();
  }
  await settled(page);

  expect(await page.evaluate(() => (window as unknown as { policyViolations: string[] }).policyViolations)).toEqual([]);
  expect(trouble.messages).toEqual([]);
});

test("the text faces come from the page's own font files", async ({ page, mervo }) => {
  const server = await mervo();
  const fontRequests: string[] = [];
  page.on("request", (request) => {
    if (request.resourceType() === "font") fontRequests.push(new URL(request.url()).origin);
  });
  await openFrame(page, server.address);
  await settled(page);

  const loaded = await page.evaluate(() =>
    [...document.fonts].filter((face) => face.status === "loaded").map((face) => `${face.family} ${face.style}`),
  );
  // The brand is set in the italic serif, the navigation in the sans face.
  expect(loaded).toEqual(expect.arrayContaining(["Geist Variable normal", "Instrument Serif italic"]));
  expect(new Set(fontRequests)).toEqual(new Set([server.origin]));
});

test("the frame lays out sidebar and main panel across the window, every image loaded", async ({ page, mervo }) => {
  const server = await mervo({ library: sampleLibrary(), downloads: [1, 2, 3].map(videoId) });
  await openFrame(page, server.address);
  await settled(page);
  mkdirSync(resultsDir, { recursive: true });
  await page.screenshot({ path: join(resultsDir, "frame.png") });

  const boxes = await page.evaluate(() => {
    const box = (selector: string) => {
      const { x, y, width, height } = document.querySelector(selector)!.getBoundingClientRect();
      return { x, y, width, height };
    };
    return {
      sidebar: box('aside[aria-label="Library"]'),
      main: box("main"),
      brokenImages: [...document.images].filter((image) => image.naturalWidth === 0).map((image) => image.src),
    };
  });
  // 0.75rem around and between, a 16rem sidebar, the panel takes the rest.
  expect(boxes.sidebar).toEqual({ x: 12, y: 12, width: 256, height: 800 - 24 });
  expect(boxes.main).toEqual({ x: 12 + 256 + 12, y: 12, width: 1280 - 12 - 256 - 12 - 12, height: 800 - 24 });
  expect(boxes.brokenImages).toEqual([]);
});
