import type { Page, Route } from "playwright-core";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { expect, inject } from "vitest";
import { test } from "./support/browser";
import { drawnStates, navEntry, openFrame, recordDrawnStates, sidebar } from "./support/frame";
import { libraryText, playlist, song } from "./support/library";


/** Holds every call of `held` until the page has had the answer to
 * `first`, so the two settle in a chosen order. */
async function answerInOrder(page: Page, first: string, held: string): Promise<void> {
  const firstAnswered = page.waitForResponse((response) => response.url().endsWith(`/rpc/${first}`));
  await page.route(`**/rpc/${held}`, async (route: Route) => {
    await firstAnswered;
    await route.continue();
  });
}

test.for([
  { settlesLast: "LoadLibrary", settlesFirst: "MissingTools" },
  { settlesLast: "MissingTools", settlesFirst: "LoadLibrary" },
])(
  "the first thing drawn after the empty page is the full frame, when $settlesLast settles last",
  async ({ settlesLast, settlesFirst }, { page, mervo }) => {
    const images = inject("thumbnailBase");
    const library = libraryText([
      playlist("Late night drive", [song(1, images), song(2, images)]),
      playlist("Sunday morning", [song(3, images)]),
    ]);
    const server = await mervo({ library });

    await recordDrawnStates(page);
    await answerInOrder(page, settlesFirst, settlesLast);
    await openFrame(page, server.address);

    expect(await drawnStates(page)).toEqual(["empty", "frame:Late night drive2 songs|Sunday morning1 song"]);
  },
);

test("a failing tool check opens the main frame", async ({ page, mervo }) => {
  const server = await mervo();
  await page.route("**/rpc/MissingTools", (route) =>
    route.fulfill({ status: 422, contentType: "text/plain; charset=utf-8", body: "the tool check broke" }),
  );
  await openFrame(page, server.address);
  await expect(navEntry(page, "Listen now").getAttribute("aria-current")).resolves.toBe("page");
});

/** The set-up screen is a later piece of the page; until the page hands it
 * to the frame, a missing tool still opens the main frame. */
const pageHasSetupScreen = () =>
  /\bsetupScreen\b/.test(readFileSync(resolve(import.meta.dirname, "../src/main.tsx"), "utf8"));

test("a missing tool shows the set-up screen in place of the frame", async ({ page, mervo, skip }) => {
  const server = await mervo({ ytDlpPath: "/nonexistent/yt-dlp" });
  skip(!pageHasSetupScreen(), "waits for the set-up screen to fill the frame's setupScreen slot");

  const setupHeading = page.getByRole("heading", { name: "One quick setup" });
  await page.goto(server.address);
  await setupHeading.or(sidebar(page)).waitFor();
  expect(await sidebar(page).count(), "the main frame showed although yt-dlp is missing").toBe(0);
  await expect(page.getByText("yt-dlp", { exact: true }).isVisible()).resolves.toBe(true);
});
