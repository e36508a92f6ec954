import type { Page, Route } from "playwright-core";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, inject } from "vitest";
import { resultsDir, test } from "./support/browser";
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

const setupHeading = (page: Page) => page.getByRole("heading", { name: "One quick setup" });

/** Opens the page and waits for the set-up screen or the frame, whichever comes. */
async function openFirstScreen(page: Page, address: string) {
  await page.goto(address);
  await setupHeading(page).or(sidebar(page)).waitFor();
}

test("a missing yt-dlp shows the set-up screen in place of the frame", async ({ page, mervo }) => {
  const server = await mervo({ ytDlpPath: "/nonexistent/yt-dlp" });
  await openFirstScreen(page, server.address);
  expect(await sidebar(page).count(), "the main frame showed although yt-dlp is missing").toBe(0);
  await expect(page.getByText("yt-dlp", { exact: true }).isVisible()).resolves.toBe(true);
});

// Each of these starts a server and loads the page more than once.
describe("with ffmpeg missing", { timeout: 90_000 }, () => {
  let tools: string;
  beforeEach(() => {
    tools = mkdtempSync(join(tmpdir(), "mervo-tools-"));
  });
  afterEach(() => rmSync(tools, { recursive: true, force: true }));
  const ffmpegAt = () => join(tools, "ffmpeg");

  // This platform has no installer the app may run without a password: the
  // screen shows the package manager's command for the missing tool instead.
  test("the screen names it with the command that installs it, and Check again says it is still missing", async ({
    page,
    mervo,
  }) => {
    const server = await mervo({ env: { FFMPEG_PATH: ffmpegAt() } });
    await openFirstScreen(page, server.address);
    await expect(page.getByText(/^Mervo uses/).textContent()).resolves.toBe(
      "Mervo uses ffmpeg to find and play music. Install it with this command in a terminal, then check again.",
    );
    await expect(page.locator("code").textContent()).resolves.toBe("sudo apt install ffmpeg");
    expect(await page.getByRole("button", { name: /^(Install|Try again)$/ }).count()).toBe(0);
    await page.screenshot({ path: join(resultsDir, "setup-screen.png") });
    await page.getByRole("button", { name: "Check again" }).click();
    await expect(page.getByRole("alert").textContent()).resolves.toBe("ffmpeg still can't be found.");
    await page.screenshot({ path: join(resultsDir, "setup-screen-failed.png") });
    expect(await sidebar(page).count()).toBe(0);
  });

  test("Check again once the tool is in place shows the main frame", async ({ page, mervo }) => {
    const server = await mervo({ env: { FFMPEG_PATH: ffmpegAt() } });
    await openFirstScreen(page, server.address);
    // The tool arrives while the screen shows, as the person's install would put it.
    writeFileSync(ffmpegAt(), "#!/bin/sh\n");
    chmodSync(ffmpegAt(), 0o755);
    await page.getByRole("button", { name: "Check again" }).click();
    await sidebar(page).waitFor();
  });

  test("Skip shows the main frame, and the screen comes back at the next start", async ({ page, mervo }) => {
    const server = await mervo({ env: { FFMPEG_PATH: ffmpegAt() } });
    await openFirstScreen(page, server.address);
    await page.getByRole("button", { name: "Skip" }).click();
    await sidebar(page).waitFor();
    await page.reload();
    await setupHeading(page).waitFor();
  });
});
