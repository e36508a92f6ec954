import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, expect, inject } from "vitest";
import { resultsDir, test } from "./support/browser";
import { openFrame } from "./support/frame";
import { libraryText, playlist, song, videoId } from "./support/library";
import type { YtDlpRule } from "./support/mervo";
import {
  audioState,
  barTitle,
  control,
  expandedView,
  hearing,
  loadTimeout,
  moveSlider,
  playPlaylist,
  songFile,
} from "./support/player";
import { startStreamHost, type StreamHost } from "./support/streamHost";

// Long enough to seek far, and for no song to end while a slow machine
// runs a test.
let host: StreamHost;
let file: string;
beforeAll(async () => {
  host = await startStreamHost(240);
  file = songFile(240);
}, loadTimeout);
afterAll(() => host.close());

/** Each test waits for songs to load, up to three in a row. */
const journeyTimeout = 4 * loadTimeout;

const songs = [1, 2, 3, 4].map((n) => song(n, inject("thumbnailBase")));
const [first, second, third, unplayable] = songs as [
  (typeof songs)[0],
  (typeof songs)[0],
  (typeof songs)[0],
  (typeof songs)[0],
];
const watch = (id: string) => (args: string[]) => args.some((arg) => arg.endsWith(`watch?v=${id}`));
const resolves = (args: string[]) => args.includes("--print");

/** The stream host answers every song but the unplayable one. */
const streamRules = (): YtDlpRule[] => [
  { match: unplayable.id, stderr: `ERROR: [youtube] ${unplayable.id}: Video unavailable\n`, exit: 1 },
  { match: "--print", stdout: `${host.address}\n{}\n` },
];

async function screenshot(page: Page, name: string) {
  mkdirSync(resultsDir, { recursive: true });
  // Finite animations are run to their end: the picture shows the view at rest.
  await page.screenshot({ path: join(resultsDir, name), animations: "disabled" });
}

test(
  "a queue of three plays in stream mode: prepared next song, seek, next and previous",
  async ({ page, mervo }) => {
    const server = await mervo({
      extraCACerts: host.authority,
      ytDlpRules: streamRules(),
      library: libraryText([playlist("Journey", [first, second, third])]),
    });
    await openFrame(page, server.address);
    await playPlaylist(page, "Journey");
    await hearing(page, first.id);
    expect(await barTitle(page).textContent()).toBe(`${first.title}${first.artist}`);

    // The second song is prepared while the first plays; the third is not yet.
    await expect
      .poll(() => server.ytDlpCalls().filter(resolves).some(watch(second.id)), { timeout: loadTimeout })
      .toBe(true);
    expect(server.ytDlpCalls().some(watch(third.id))).toBe(false);
    await screenshot(page, "player-bar.png");

    // Far beyond what the element has read: a range request reaches the route.
    await moveSlider(page, "Seek", 200);
    await hearing(page, first.id, 200.2);
    const ranges = server.requestLog().filter((line) => line.startsWith(`GET /audio/${first.id} bytes=`));
    expect(ranges.some((line) => /bytes=[1-9]\d*- 206$/.test(line))).toBe(true);

    // Past 3 seconds Previous starts the song again.
    await control(page, "Previous").click();
    await page.waitForFunction(() => document.querySelector("audio")!.currentTime < 5);
    expect((await audioState(page)).src).toBe(`/audio/${first.id}`);

    await control(page, "Next").click();
    await hearing(page, second.id);
    expect(await barTitle(page).textContent()).toBe(`${second.title}${second.artist}`);
    await expect
      .poll(() => server.ytDlpCalls().filter(resolves).some(watch(third.id)), { timeout: loadTimeout })
      .toBe(true);

    // Within 3 seconds Previous goes back a song; paused, so that a slow
    // machine cannot carry the position past them.
    await control(page, "Pause").click();
    await moveSlider(page, "Seek", 1);
    await control(page, "Previous").click();
    await hearing(page, first.id, 0);
    expect(await control(page, "Next").isEnabled()).toBe(true);
  },
  journeyTimeout,
);

test(
  "an unplayable song is skipped with a notice and the next one plays",
  async ({ page, mervo }) => {
    const server = await mervo({
      extraCACerts: host.authority,
      ytDlpRules: streamRules(),
      library: libraryText([playlist("Broken first", [unplayable, second])]),
    });
    await openFrame(page, server.address);
    await playPlaylist(page, "Broken first");
    // The notice goes after 8 seconds, maybe before the next song is ready.
    const notice = page.getByRole("alert");
    await notice.waitFor({ timeout: loadTimeout });
    expect(await notice.textContent()).toBe(`Couldn't play "${unplayable.title}", skipping`);
    await hearing(page, second.id);
    expect(await control(page, "Next").isDisabled()).toBe(true);
  },
  journeyTimeout,
);

test(
  "a song whose host fails mid-stream is skipped with a notice and the next one plays",
  async ({ page, mervo }) => {
    // The first answer ends after 300 KB, some seconds of the song; every
    // later request is refused, as when the stream's address has expired.
    const failing = await startStreamHost(240, { failAfter: 300_000 });
    const folder = mkdtempSync(join(tmpdir(), "mervo-authorities-"));
    const authorities = join(folder, "both.pem");
    writeFileSync(authorities, readFileSync(host.authority, "utf8") + readFileSync(failing.authority, "utf8"));
    try {
      const server = await mervo({
        extraCACerts: authorities,
        ytDlpRules: [{ match: `watch?v=${first.id}`, stdout: `${failing.address}\n{}\n` }, ...streamRules()],
        library: libraryText([playlist("Cut short", [first, second])]),
      });
      await openFrame(page, server.address);
      await playPlaylist(page, "Cut short");
      const notice = page.getByRole("alert");
      await notice.waitFor({ timeout: 2 * loadTimeout });
      expect(await notice.textContent()).toBe(`Couldn't play "${first.title}", skipping`);
      await hearing(page, second.id);
      expect(failing.requests.length).toBeGreaterThan(0);
    } finally {
      await failing.close();
      rmSync(folder, { recursive: true, force: true });
    }
  },
  journeyTimeout,
);

test(
  "in download mode a song downloads first and then plays; a failing download moves on",
  async ({ page, mervo }) => {
    const server = await mervo({
      ytDlpRules: [
        { match: unplayable.id, stderr: `ERROR: [youtube] ${unplayable.id}: Video unavailable\n`, exit: 1 },
        { match: "--no-mtime", copy_output: file },
      ],
      library: libraryText([playlist("Offline", [unplayable, first])]),
    });
    await page.addInitScript(() => localStorage.setItem("playMode", "download"));
    await openFrame(page, server.address);
    await playPlaylist(page, "Offline");
    const notice = page.getByRole("alert");
    await notice.waitFor({ timeout: loadTimeout });
    expect(await notice.textContent()).toMatch(
      new RegExp(`^Couldn't download "${unplayable.title}": .*Video unavailable`),
    );
    await hearing(page, first.id);
    // Played from the downloaded file; nothing was streamed or prepared.
    expect(server.ytDlpCalls().some(resolves)).toBe(false);
    const downloaded = await server.call("Downloaded");
    expect(await downloaded.json()).toEqual([first.id]);
  },
  journeyTimeout,
);

test(
  "keys: Space toggles outside inputs only, Escape closes the expanded view",
  async ({ page, mervo }) => {
    const server = await mervo({
      extraCACerts: host.authority,
      ytDlpRules: streamRules(),
      library: libraryText([playlist("Keys", [first, second])]),
    });
    await openFrame(page, server.address);
    await playPlaylist(page, "Keys");
    await hearing(page, first.id);

    // Space on a focused button toggles playback instead of pressing it.
    await barTitle(page).focus();
    await page.keyboard.press("Space");
    await page.waitForFunction(() => document.querySelector("audio")!.paused);
    expect(await expandedView(page).count()).toBe(0);
    // The button follows the element's pause event on the next render.
    await control(page, "Play").waitFor();

    // Space on a slider moves nothing but the slider.
    await page.getByRole("slider", { name: "Volume" }).focus();
    await page.keyboard.press("Space");
    expect((await audioState(page)).paused).toBe(true);

    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press("Space");
    await hearing(page, first.id);

    await barTitle(page).click();
    await expandedView(page).waitFor();
    expect(await expandedView(page).getByText("Up next · 1").count()).toBe(1);
    await page.evaluate(() => document.fonts.ready);
    await screenshot(page, "player-expanded.png");
    await page.keyboard.press("Escape");
    await expandedView(page).waitFor({ state: "detached" });
  },
  journeyTimeout,
);

test(
  "the Media Session names the song and its handlers drive the player",
  async ({ page, mervo }) => {
    const server = await mervo({
      extraCACerts: host.authority,
      ytDlpRules: streamRules(),
      library: libraryText([playlist("Session", [first, second])]),
    });
    // The page cannot call a handler it registered; keep them where the test can.
    await page.addInitScript(() => {
      const handlers: Record<string, MediaSessionActionHandler | null> = {};
      (window as unknown as { sessionHandlers: typeof handlers }).sessionHandlers = handlers;
      const register = navigator.mediaSession.setActionHandler.bind(navigator.mediaSession);
      navigator.mediaSession.setActionHandler = (action, handler) => {
        handlers[action] = handler;
        register(action, handler);
      };
    });
    const callHandler = (action: string, details: object = {}) =>
      page.evaluate(
        ([action, details]) =>
          (window as unknown as { sessionHandlers: Record<string, (d: object) => void> }).sessionHandlers[
            action as string
          ]!({
            action,
            ...(details as object),
          }),
        [action, details] as const,
      );
    await openFrame(page, server.address);
    await playPlaylist(page, "Session");
    await hearing(page, first.id);

    const metadata = await page.evaluate(() => {
      const { title, artist, artwork } = navigator.mediaSession.metadata!;
      return { title, artist, artwork: artwork.map((image) => image.src), state: navigator.mediaSession.playbackState };
    });
    expect(metadata).toEqual({ title: first.title, artist: first.artist, artwork: [first.image], state: "playing" });

    await callHandler("pause");
    await page.waitForFunction(() => navigator.mediaSession.playbackState === "paused");
    await callHandler("play");
    await hearing(page, first.id);
    await callHandler("seekto", { seekTime: 120 });
    await hearing(page, first.id, 120);
    await callHandler("nexttrack");
    await hearing(page, second.id);
    expect(await page.evaluate(() => navigator.mediaSession.metadata!.title)).toBe(second.title);
    await callHandler("previoustrack");
    await hearing(page, first.id, 0);
  },
  journeyTimeout,
);

test(
  "the notice banner lies above an open confirmation, selectable and dismissable",
  async ({ page, mervo }) => {
    const server = await mervo({
      // The failure comes late, so the notice arrives over the open confirmation
      // with its whole lifetime ahead of it.
      ytDlpRules: [{ stderr: `ERROR: [youtube] ${videoId(1)}: Video unavailable\n`, exit: 1, delay: 3 }],
      library: libraryText([playlist("Doomed", [first])]),
    });
    await openFrame(page, server.address);
    await page
      .getByRole("navigation", { name: "Playlists" })
      .getByRole("button", { name: /^Doomed\b/ })
      .click();
    await page.getByRole("button", { name: "Download playlist" }).click();

    await page.getByRole("button", { name: "Playlist options" }).click();
    await page.getByRole("menuitem", { name: "Delete playlist" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.waitFor();
    const banner = page.getByRole("alert");
    await banner.waitFor();

    // The element on top at the banner's centre is the banner's own.
    const onTop = await banner.evaluate((element) => {
      const box = element.getBoundingClientRect();
      const top = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
      return !!top && element.contains(top);
    });
    expect(onTop).toBe(true);
    // Still announced: nothing around it is hidden from screen readers.
    expect(await banner.evaluate((element) => element.closest("[aria-hidden=true]") === null)).toBe(true);
    expect(await page.getByRole("alert").count()).toBe(1);

    await banner.getByRole("button", { name: "Dismiss" }).click();
    await banner.waitFor({ state: "detached" });
    expect(await dialog.isVisible()).toBe(true);
    expect(await server.call("LoadLibrary").then((r) => r.json())).toContain("Doomed");
  },
  journeyTimeout,
);
