import { copyFileSync, existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import type { Locator, Page } from "playwright-core";
import { expect, inject } from "vitest";
import { test } from "./support/browser";
import { openFrame, playlistEntry } from "./support/frame";
import { libraryText, playlist, song, type Song } from "./support/library";
import { hearing, songFile } from "./support/player";
import { keepScreenshot, rowTitles, trackRow, trackRows, viewArea } from "./support/views";

const journeyTimeout = 240_000;

/** A download that reports ten steps of 10,000 bytes, `delay` seconds apart. */
function progressRule(delay: number) {
  const steps = Array.from({ length: 10 }, (_, n) => `mervo-progress ${(n + 1) * 1000} 10000 NA`);
  return { match: "bestaudio", progress: ["[youtube] Extracting URL", ...steps], step_delay: delay };
}

async function openPlaylist(page: Page, name: string) {
  await playlistEntry(page, name).click();
  await viewArea(page).getByRole("heading", { level: 1, name }).waitFor();
}

/** Drags with real mouse events, in small steps as a hand does. */
async function drag(
  page: Page,
  from: { x: number; y: number },
  to: { x: number; y: number },
  hold?: () => Promise<void>,
) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (let step = 1; step <= 12; step++) {
    await page.mouse.move(from.x + ((to.x - from.x) * step) / 12, from.y + ((to.y - from.y) * step) / 12);
  }
  await hold?.();
  await page.mouse.up();
}

async function centreOf(locator: Locator) {
  const box = (await locator.boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

const savedOrder = rowTitles;

test(
  "a playlist is renamed, reordered by mouse and keys, and keeps its order after a reload",
  async ({ page, mervo }) => {
    const thumbnails = inject("thumbnailBase");
    const songs = [1, 2, 3, 4, 5].map((n) => song(n, thumbnails));
    const server = await mervo({
      library: libraryText([playlist("Mix", songs), playlist("Other", [])]),
    });
    await openFrame(page, server.address);
    await openPlaylist(page, "Mix");

    // Rename from the header's menu, then by a double-click; the sidebar follows.
    await page.getByRole("button", { name: "Playlist options" }).click();
    await page.getByRole("menuitem", { name: "Rename" }).click();
    const field = page.getByRole("textbox", { name: "Playlist name" });
    await field.fill("Road trip");
    await field.press("Enter");
    await playlistEntry(page, "Road trip").waitFor();
    await viewArea(page).getByRole("heading", { level: 1 }).dblclick();
    await field.fill("Night drive");
    await field.press("Escape");
    await viewArea(page).getByRole("heading", { level: 1, name: "Road trip" }).waitFor();
    await viewArea(page).getByRole("heading", { level: 1 }).dblclick();
    await field.fill("Night drive");
    await field.blur();
    await playlistEntry(page, "Night drive").waitFor();

    // Select songs 1 and 2 and drag them below song 4 with the mouse.
    await trackRow(page, songs[0]!.title).click({ modifiers: ["Control"] });
    await trackRow(page, songs[1]!.title).click({ modifiers: ["Shift"] });
    const from = await centreOf(trackRow(page, songs[0]!.title).getByText(songs[0]!.title));
    const to = await centreOf(trackRow(page, songs[3]!.title));
    await drag(page, from, to, async () => {
      await viewArea(page).getByTestId("drop-line").waitFor();
      await keepScreenshot(page, "organise-drag-in-progress");
    });
    await page.waitForFunction(
      (expected) =>
        [...document.querySelectorAll('[data-testid="track-row"] .font-medium')].map((e) => e.textContent).join() ===
        expected,
      [3, 4, 1, 2, 5].map((n) => `Song number ${n}`).join(),
    );

    // Alt+↓ from the keyboard moves the focused row, with the selection.
    await viewArea(page).getByRole("button", { name: "Clear selection" }).click();
    const grid = viewArea(page).getByRole("grid");
    await grid.focus();
    await page.keyboard.press("Home");
    await page.keyboard.press("Alt+ArrowDown");
    await page.getByText('Moved "Song number 3" to position 2 of 5.').waitFor({ state: "attached" });
    expect(await savedOrder(page)).toEqual([4, 3, 1, 2, 5].map((n) => `Song number ${n}`));

    // The order and the name reach the library file and outlive a reload.
    const stored = () => {
      const document = JSON.parse(readFileSync(join(server.dataDir, "library.json"), "utf8"));
      const saved = document.playlists[0] as { name: string; songs: Song[] };
      return [saved.name, ...saved.songs.map((s) => s.title)];
    };
    await expect
      .poll(stored, { timeout: 10_000 })
      .toEqual(["Night drive", ...[4, 3, 1, 2, 5].map((n) => `Song number ${n}`)]);
    await page.reload();
    await openPlaylist(page, "Night drive");
    expect(await savedOrder(page)).toEqual([4, 3, 1, 2, 5].map((n) => `Song number ${n}`));
  },
  journeyTimeout,
);

test(
  "a list of 10,000 songs draws only the rows in view while a row is dragged",
  async ({ page, mervo }) => {
    const thumbnails = inject("thumbnailBase");
    const songs = Array.from({ length: 10_000 }, (_, n) => song(n + 1, thumbnails));
    const server = await mervo({ library: libraryText([playlist("Long", songs)]) });
    await openFrame(page, server.address);
    await openPlaylist(page, "Long");
    const drawn = () => trackRows(page).count();
    const from = await centreOf(trackRows(page).nth(0).getByText(songs[0]!.title, { exact: true }));
    const to = await centreOf(trackRows(page).nth(3));
    let whileDragging = 0;
    await drag(page, from, to, async () => {
      await viewArea(page).getByTestId("drop-line").waitFor();
      whileDragging = await drawn();
    });
    expect(whileDragging).toBeGreaterThan(0);
    expect(whileDragging).toBeLessThan(60);
    await page.waitForFunction(
      (expected) => document.querySelector('[data-testid="track-row"] .font-medium')?.textContent === expected,
      songs[1]!.title,
    );
    expect(await drawn()).toBeLessThan(60);
  },
  journeyTimeout,
);

test(
  "a range goes to a new playlist from the selection bar, and a song dropped on a playlist joins it once",
  async ({ page, mervo }) => {
    const thumbnails = inject("thumbnailBase");
    const songs = [1, 2, 3, 4, 5].map((n) => song(n, thumbnails));
    const server = await mervo({
      library: libraryText([playlist("Mix", songs), playlist("Target", [songs[4]!])]),
    });
    await openFrame(page, server.address);
    await openPlaylist(page, "Mix");

    await trackRow(page, songs[1]!.title).click({ modifiers: ["Control"] });
    await trackRow(page, songs[3]!.title).click({ modifiers: ["Shift"] });
    const bar = viewArea(page).getByRole("toolbar", { name: "Selection" });
    await bar.getByText("3 selected").waitFor();
    await bar.getByRole("button", { name: "Add to playlist" }).click();
    await page.getByRole("menuitem", { name: "New playlist…" }).waitFor();
    await keepScreenshot(page, "organise-selection-menu");
    await page.getByRole("menuitem", { name: "New playlist…" }).click();
    await page.getByRole("alert").getByText('Added 3 songs to "My Playlist #3"').waitFor();
    await openPlaylist(page, "My Playlist #3");
    expect(await rowTitles(page)).toEqual([2, 3, 4].map((n) => `Song number ${n}`));

    // Drag the first song and the fifth (already there) onto "Target".
    await openPlaylist(page, "Mix");
    const target = playlistEntry(page, "Target");
    await drag(
      page,
      await centreOf(trackRow(page, songs[0]!.title).getByText(songs[0]!.title)),
      await centreOf(target),
      async () => {
        await page.locator('[data-drop="add"]').waitFor();
      },
    );
    await page.getByRole("alert").getByText('Added 1 song to "Target"').waitFor();
    await drag(
      page,
      await centreOf(trackRow(page, songs[4]!.title).getByText(songs[4]!.title)),
      await centreOf(target),
    );
    await page.getByRole("alert").getByText('Already in "Target"').waitFor();
    await openPlaylist(page, "Target");
    expect(await rowTitles(page)).toEqual([5, 1].map((n) => `Song number ${n}`));
    // Nothing was downloaded or looked up on the way (the start-up refresh aside).
    expect(server.ytDlpCalls().filter((args) => !args.includes("-U"))).toEqual([]);
  },
  journeyTimeout,
);

test(
  "downloads show their progress and one can be cancelled without a trace",
  async ({ page, mervo }) => {
    const thumbnails = inject("thumbnailBase");
    const songs = [1, 2, 3].map((n) => song(n, thumbnails));
    const server = await mervo({
      library: libraryText([playlist("Mix", songs)]),
      ytDlpRules: [progressRule(1)],
    });
    await openFrame(page, server.address);
    await openPlaylist(page, "Mix");
    await page.getByRole("button", { name: "Download playlist" }).click();

    // The rings rise as the backend reads the tool's progress.
    const ring = trackRow(page, songs[0]!.title).getByRole("progressbar", { name: "Downloading" });
    await page.waitForFunction(() =>
      [...document.querySelectorAll('[role="progressbar"][aria-label="Downloading"]')].some(
        (bar) => Number(bar.getAttribute("aria-valuenow")) >= 20,
      ),
    );
    expect(Number(await ring.getAttribute("aria-valuenow"))).toBeGreaterThan(0);
    await keepScreenshot(viewArea(page), "organise-progress-rings");

    // Cancel the second from its row: no notice, no file, back to "Download".
    const second = trackRow(page, songs[1]!.title);
    await second.hover();
    await second.getByRole("button", { name: "Cancel download" }).click();
    await second.hover();
    await second.getByRole("button", { name: "Download", exact: true }).waitFor();

    // The Downloads view shows the ones on their way with percentages.
    await page
      .getByRole("navigation", { name: "Navigation" })
      .getByRole("button", { name: /Downloads/ })
      .click();
    const onTheWay = page.getByRole("region", { name: "On the way" });
    await onTheWay.getByText(songs[0]!.title).waitFor();
    expect(await onTheWay.getByTestId("download-percent").first().textContent()).toMatch(/^\d+%$/);
    expect(await onTheWay.getByText(songs[1]!.title).count()).toBe(0);

    await onTheWay.waitFor({ state: "detached", timeout: 60_000 });
    const audio = readdirSync(join(server.dataDir, "audio")).sort();
    expect(audio).toEqual([`${songs[0]!.id}.m4a`, `${songs[2]!.id}.m4a`]);
    expect(existsSync(join(server.dataDir, "audio", `${songs[1]!.id}.m4a`))).toBe(false);
    expect(await page.getByRole("alert").count()).toBe(0);
  },
  journeyTimeout,
);

/** Time from a double-click on a row to the element playing, in ms. */
async function clickToPlaying(page: Page, title: string, id: string): Promise<number> {
  const row = trackRow(page, title);
  await row.getByText(title).waitFor();
  const started = await page.evaluate(() => performance.now());
  await row.getByText(title).dblclick();
  await hearing(page, id, 0);
  return (await page.evaluate(() => performance.now())) - started;
}

test("a song plays while ten downloads run, its start printed beside an idle one", async ({ page, mervo }) => {
  const thumbnails = inject("thumbnailBase");
  const onDisk = [1, 2, 3, 4, 5, 6].map((n) => song(n, thumbnails));
  const waiting: Song[] = Array.from({ length: 10 }, (_, n) => song(100 + n, thumbnails));
  const file = songFile(30);
  const server = await mervo({
    library: libraryText([playlist("On disk", onDisk), playlist("Far away", waiting)], onDisk),
    downloads: [],
    ytDlpRules: [progressRule(3)],
  });
  // Real songs to play, copied in place of the placeholders.
  for (const s of onDisk) copyFileSync(file, join(server.dataDir, "audio", `${s.id}.m4a`));
  await openFrame(page, server.address);

  const idle: number[] = [];
  const busy: number[] = [];
  for (let turn = 0; turn < 3; turn++) {
    await openPlaylist(page, "On disk");
    idle.push(await clickToPlaying(page, onDisk[turn * 2]!.title, onDisk[turn * 2]!.id));
    await openPlaylist(page, "Far away");
    await page.getByRole("button", { name: "Download playlist" }).click();
    await openPlaylist(page, "On disk");
    busy.push(await clickToPlaying(page, onDisk[turn * 2 + 1]!.title, onDisk[turn * 2 + 1]!.id));
    // Stop them all, as a person would, before the next idle turn.
    await page
      .getByRole("navigation", { name: "Navigation" })
      .getByRole("button", { name: /Downloads/ })
      .click();
    const cancels = page
      .getByRole("region", { name: "On the way" })
      .getByRole("button", { name: /^Cancel download of/ });
    const labels = await cancels.evaluateAll((buttons) => buttons.map((button) => button.getAttribute("aria-label")!));
    for (const label of labels) {
      await page
        .getByRole("button", { name: label, exact: true })
        .click({ timeout: 5000 })
        .catch(() => undefined);
    }
    await page.getByRole("region", { name: "On the way" }).waitFor({ state: "detached", timeout: 60_000 });
  }
  const ratios = idle.map((ms, turn) => busy[turn]! / ms).sort((a, b) => a - b);
  console.log(
    `click → playing, idle ${idle.map((ms) => ms.toFixed(0)).join("/")} ms, with ten downloads ${busy.map((ms) => ms.toFixed(0)).join("/")} ms; ` +
      `ratio median ${ratios[1]!.toFixed(2)} (min ${ratios[0]!.toFixed(2)}, max ${ratios[2]!.toFixed(2)}), a shared, busy machine`,
  );
}, 600_000);
