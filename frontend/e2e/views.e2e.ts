import { expect, inject } from "vitest";
import { test } from "./support/browser";
import { navEntry, openFrame, playlistEntry, sidebar } from "./support/frame";
import { libraryText, playlist, song } from "./support/library";
import {
  downloadRules,
  foundSong,
  keepScreenshot,
  rowBrightness,
  rowTitles,
  searchRule,
  setYtDlpRules,
  sizeSongFile,
  trackRow,
  viewArea,
} from "./support/views";

const mebibyte = 1024 ** 2;

test("the home view greets with an empty shelf when nothing is saved", { timeout: 60_000 }, async ({ page, mervo }) => {
  const server = await mervo();
  await openFrame(page, server.address);
  const view = viewArea(page);
  await view.getByRole("heading", { name: /^Good (morning|afternoon|evening)\.$/ }).waitFor();
  await view.getByText("Your shelf is empty. Find a song you love and it'll live here, offline, forever.").waitFor();
  await keepScreenshot(page, "home-empty");
  await view.getByRole("button", { name: "Search songs" }).click();
  await page.getByRole("searchbox", { name: "Search songs" }).waitFor();
});

test(
  "the playlist header's glow fades out at the header's edge instead of ending in a seam",
  { timeout: 60_000 },
  async ({ page, mervo }) => {
    const songs = [1, 2].map((n) => song(n, inject("thumbnailBase")));
    const server = await mervo({ library: libraryText([playlist("Glow", songs)], songs) });
    await openFrame(page, server.address);
    await playlistEntry(page, "Glow").click();
    const header = viewArea(page).locator("header");
    await header.getByRole("heading", { name: "Glow" }).waitFor();
    const box = (await header.boundingBox())!;
    // Across the edge, under the glow and clear of the cover and its shadow.
    const rows = await rowBrightness(page, {
      x: box.x + 340,
      y: Math.round(box.y + box.height) - 4,
      width: 200,
      height: 8,
    });
    const steps = rows.slice(1).map((row, i) => Math.abs(row - rows[i]!));
    expect(Math.max(...steps), `row brightness ${rows.map((r) => r.toFixed(1)).join(" ")}`).toBeLessThan(1.5);
  },
);

test(
  "finding and keeping music: search, play, download, playlists, disk limit, and everything kept after a reload",
  { timeout: 180_000 },
  async ({ page, mervo }) => {
    const thumbnails = inject("thumbnailBase");
    // Three big songs already on disk, oldest first, in a playlist of their own.
    const old = [1, 2, 3].map((n) => song(n, thumbnails));
    const keepers = playlist("Keepers", old);
    const found = [11, 12, 13, 14, 15].map((n) => foundSong(n, thumbnails));
    const [first, failing, third] = [found[0]!, found[1]!, found[2]!];
    const server = await mervo({
      library: libraryText([keepers], old),
      downloads: old.map((s) => s.id),
      ytDlpRules: [searchRule(found), ...downloadRules([failing.id])],
    });
    old.forEach((s, i) => sizeSongFile(server.dataDir, s.id, 600 * mebibyte, 30 - i));
    await openFrame(page, server.address);
    await viewArea(page).getByText("Recently saved").waitFor();
    await keepScreenshot(page, "home-full");

    // Search a mood from a suggestion chip.
    await navEntry(page, "Search").click();
    await page.getByRole("button", { name: "lofi beats" }).click();
    await viewArea(page).getByText("5 results for “lofi beats”").waitFor();
    expect(await page.getByRole("searchbox", { name: "Search songs" }).inputValue()).toBe("lofi beats");
    expect(await page.getByRole("button", { name: "city pop" }).count()).toBe(0);
    expect(await viewArea(page).getByRole("checkbox").count()).toBe(0);
    expect(await rowTitles(page)).toEqual(found.map((s) => s.title));

    // Play the third result: its row becomes the current one and the backdrop shows its artwork.
    await trackRow(page, third.title).hover();
    await trackRow(page, third.title).getByRole("button", { name: "Play" }).click();
    await trackRow(page, third.title).and(page.locator('[aria-current="true"]')).waitFor();
    await page.locator(`[aria-hidden] canvas[data-artwork="${third.image}"]`).waitFor({ state: "attached" });
    await keepScreenshot(page, "search-results");

    // Download a row: the spinner, then the check mark; the downloads count grows.
    await trackRow(page, first.title).hover();
    await trackRow(page, first.title).getByRole("button", { name: "Download" }).click();
    await trackRow(page, first.title).getByRole("progressbar", { name: "Downloading" }).waitFor();
    await trackRow(page, first.title).getByRole("img", { name: "Downloaded" }).waitFor();
    await navEntry(page, "Downloads").filter({ hasText: "4" }).waitFor();

    // A failing download offers a retry with the error as its tooltip; the retry succeeds.
    await trackRow(page, failing.title).hover();
    await trackRow(page, failing.title).getByRole("button", { name: "Download" }).click();
    const retry = trackRow(page, failing.title).getByRole("button", { name: "Retry download" });
    await retry.waitFor();
    expect(await retry.getAttribute("title")).toContain("Video unavailable");
    await page.getByRole("alert").getByRole("button", { name: "Dismiss" }).click();
    setYtDlpRules(server.home, [searchRule(found), ...downloadRules()]);
    await retry.click();
    await trackRow(page, failing.title).getByRole("img", { name: "Downloaded" }).waitFor();
    await navEntry(page, "Downloads").filter({ hasText: "5" }).waitFor();

    // Add three songs to a new playlist through the track menu.
    const addTo = async (title: string, entry: string) => {
      await trackRow(page, title).hover();
      await trackRow(page, title).getByRole("button", { name: "More options" }).click();
      await page.getByRole("menuitem", { name: "Add to playlist" }).click();
      await page.getByRole("menuitem", { name: entry, exact: true }).click();
    };
    await addTo(first.title, "New playlist");
    await playlistEntry(page, "My Playlist #2").waitFor();
    expect(await viewArea(page).getByText("5 results for").count()).toBe(1); // the view stays
    await addTo(failing.title, "My Playlist #2");
    await addTo(third.title, "My Playlist #2");
    await playlistEntry(page, "My Playlist #2").filter({ hasText: "3 songs" }).waitFor();

    // Open it, select two and remove them.
    await playlistEntry(page, "My Playlist #2").click();
    await viewArea(page)
      .getByText(/^3 songs · \d+ min$/)
      .waitFor();
    await page.getByRole("checkbox", { name: `Select ${first.title}` }).check();
    await trackRow(page, third.title).click();
    await page.getByRole("toolbar", { name: "Selection" }).getByText("2 selected").waitFor();
    await keepScreenshot(page, "playlist-selection");
    await page.getByRole("button", { name: "Remove from playlist" }).click();
    await page.getByRole("dialog", { name: "Remove 2 songs from this playlist?" }).waitFor();
    await page.getByRole("button", { name: "Remove", exact: true }).click();
    await expect.poll(() => rowTitles(page)).toEqual([failing.title]);

    // Delete the downloaded one from disk through the selection bar.
    await page.getByRole("checkbox", { name: "Select all" }).click();
    await page.getByRole("button", { name: "Delete from disk" }).click();
    await page.getByRole("dialog", { name: `Delete "${failing.title}"?` }).waitFor();
    await page.getByRole("button", { name: "Delete", exact: true }).click();
    await navEntry(page, "Downloads").filter({ hasText: "4" }).waitFor();
    await trackRow(page, failing.title).hover();
    await trackRow(page, failing.title).getByRole("button", { name: "Download" }).waitFor();

    // Download mode, with a limit below what is on disk: the oldest songs leave
    // the downloads, and their playlist keeps them.
    const settings = sidebar(page).getByRole("region", { name: "Settings" });
    await settings.getByText("Download", { exact: true }).click();
    const limit = settings.getByRole("button", { name: /^Keep up to/ });
    expect(await limit.textContent()).toBe("2 GB");
    await navEntry(page, "Downloads").click();
    await viewArea(page)
      .getByText(/^4 songs · 1\.76 GB on disk$/)
      .waitFor();
    // Asked first, naming what goes: cancelling deletes nothing.
    const chooseLimit = async (label: string) => {
      await limit.click();
      await page.getByRole("menuitemradio", { name: label }).click();
    };
    await chooseLimit("1 GB");
    const question = page.getByRole("dialog", { name: "Free 1.17 GB by deleting 2 songs?" });
    await question.getByRole("button", { name: "Cancel" }).click();
    await question.waitFor({ state: "detached" });
    expect(await limit.textContent()).toBe("2 GB");
    await viewArea(page)
      .getByText(/^4 songs · 1\.76 GB on disk$/)
      .waitFor();
    await chooseLimit("1 GB");
    await question.getByRole("button", { name: "Delete", exact: true }).click();
    await viewArea(page)
      .getByText(/^2 songs · 600\.0 MB on disk$/)
      .waitFor();
    await expect.poll(() => rowTitles(page)).toEqual([old[2]!.title, first.title]);
    await keepScreenshot(page, "downloads");
    await keepScreenshot(settings, "settings");
    await playlistEntry(page, "Keepers").click();
    await expect.poll(() => rowTitles(page)).toEqual(old.map((s) => s.title));

    // Delete a playlist through its options.
    await page.getByRole("button", { name: "Playlist options" }).click();
    await page.getByRole("menuitem", { name: "Delete playlist" }).click();
    const saved = page.waitForResponse((response) => response.url().endsWith("/rpc/SaveLibrary"));
    await page.getByRole("dialog", { name: 'Delete "Keepers"?' }).getByRole("button", { name: "Delete" }).click();
    await viewArea(page)
      .getByRole("heading", { name: /^Good / })
      .waitFor();
    expect(await playlistEntry(page, "Keepers").count()).toBe(0);
    await saved;

    // Everything is as it was left after a reload.
    await page.reload();
    await playlistEntry(page, "My Playlist #2").filter({ hasText: "1 song" }).waitFor();
    expect(await playlistEntry(page, "Keepers").count()).toBe(0);
    await navEntry(page, "Downloads").filter({ hasText: "2" }).waitFor();
    expect(await settings.getByRole("radio", { name: "Download" }).isChecked()).toBe(true);
    expect(await limit.textContent()).toBe("1 GB");
    await navEntry(page, "Downloads").click();
    await expect.poll(() => rowTitles(page)).toEqual([old[2]!.title, first.title]);
  },
);
