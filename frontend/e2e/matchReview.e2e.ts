import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, expect } from "vitest";
import { test } from "./support/browser";
import { fakeDesktop, type Desktop } from "./support/desktop";
import { navEntry, openFrame, playlistEntry, sidebar } from "./support/frame";
import { videoId } from "./support/library";
import type { Mervo, YtDlpRule } from "./support/mervo";
import { hearing, loadTimeout } from "./support/player";
import { matchSearch, trackArtist, trackTitle, writeExport } from "./support/playlistExports";
import { startStreamHost, type StreamHost } from "./support/streamHost";
import { keepScreenshot, rowTitles, setYtDlpRules, trackRow } from "./support/views";

let host: StreamHost;
beforeAll(async () => {
  host = await startStreamHost(240);
}, loadTimeout);
afterAll(() => host.close());

let desktop: Desktop;
let folder: string;
beforeEach(() => {
  desktop = fakeDesktop();
  folder = mkdtempSync(join(tmpdir(), "mervo-exports-"));
});
afterEach(() => desktop.remove());

const line = (id: string, title: string, channel: string, seconds: number) =>
  `${id}\t${title}\t${channel}\t${seconds}\n`;

// Every track of the export lasts 200 s. Track 1 finds its own recording;
// track 2 only one 30 s longer (and a live take); track 3 two uploads 2 s
// apart in score; track 4 nothing.
const importRules: YtDlpRule[] = [
  { match: matchSearch(1), stdout: line(videoId(1), trackTitle(1), trackArtist(1), 200) },
  {
    match: matchSearch(2),
    stdout:
      line(videoId(2), trackTitle(2), trackArtist(2), 230) +
      line(videoId(202), `${trackTitle(2)} (Live)`, "Stage", 200),
  },
  {
    match: matchSearch(3),
    stdout: line(videoId(3), trackTitle(3), trackArtist(3), 202) + line(videoId(303), trackTitle(3), "Uploads", 204),
  },
  { match: matchSearch(4), stdout: "" },
];
// Songs play from the stream host.
const playRule = (): YtDlpRule => ({ match: "--print", stdout: `${host.address}\n{}\n` });

const savedSongIds = (server: Mervo, name: string): string[] => {
  const library = JSON.parse(readFileSync(join(server.dataDir, "library.json"), "utf8"));
  return library.playlists.find((p: { name: string }) => p.name === name)?.songs.map((s: { id: string }) => s.id) ?? [];
};

async function importExport(page: Page) {
  desktop.answerFileDialog([writeExport(folder, "Check.csv", [1, 2, 3, 4])]);
  await sidebar(page).getByRole("button", { name: "Import Spotify playlists" }).click();
  await page.getByRole("button", { name: "Choose CSV files" }).click();
  await page.getByRole("button", { name: "Import 1 playlist" }).click();
  await page
    .getByRole("alert")
    .filter({ hasText: "Imported, but couldn't find 1 track" })
    .waitFor({ timeout: 120_000 });
  await playlistEntry(page, "Check").click();
}

const checkMatches = (page: Page) => page.getByRole("region", { name: "Check matches" });
const versions = (page: Page) => page.getByRole("dialog");

test(
  "doubtful matches are listed with their reasons, and another version is picked, kept or found",
  { timeout: 400_000 },
  async ({ page, mervo, trouble }) => {
    const server = await mervo({
      extraCACerts: host.authority,
      ytDlpRules: [...importRules, playRule()],
      env: desktop.env,
    });
    await openFrame(page, server.address);
    await importExport(page);
    expect(await rowTitles(page)).toEqual([trackTitle(1), trackTitle(2), trackTitle(3)]);

    // The 30-seconds-off match and the one with a close runner-up, with why.
    await checkMatches(page).getByRole("button", { name: "Check matches (2)" }).click();
    const entries = checkMatches(page).getByRole("listitem");
    await expect(entries.allTextContents()).resolves.toEqual([
      expect.stringContaining(`${trackTitle(2)}${trackArtist(2)}30 s longer`),
      expect.stringContaining(`${trackTitle(3)}${trackArtist(3)}a close second: ${trackTitle(3)} (Uploads)`),
    ]);
    await page.getByRole("region", { name: "Not found" }).getByRole("button", { name: "Not found (1)" }).click();
    await keepScreenshot(page, "check-matches");

    // Pick another version: hear the live take, then use it in place.
    await checkMatches(page)
      .getByRole("button", { name: `Pick another version of ${trackArtist(2)} – ${trackTitle(2)}` })
      .click();
    await versions(page)
      .getByRole("heading", { name: trackTitle(2) })
      .waitFor();
    await versions(page).getByText("Use this").first().waitFor();
    await keepScreenshot(page, "pick-another-version");
    const live = `${trackTitle(2)} (Live)`;
    await versions(page)
      .getByRole("button", { name: `Preview ${live}` })
      .click();
    await hearing(page, videoId(202));
    await versions(page)
      .getByRole("button", { name: `Use this: ${live}` })
      .click();
    await versions(page).waitFor({ state: "detached" });
    // The export's names stay; the video is the one chosen, at the same place.
    expect(await rowTitles(page)).toEqual([trackTitle(1), trackTitle(2), trackTitle(3)]);
    await checkMatches(page).getByRole("button", { name: "Check matches (1)" }).waitFor();
    await expect.poll(() => savedSongIds(server, "Check")).toEqual([videoId(1), videoId(202), videoId(3)]);

    // A reload keeps the choice and what is left to check.
    await page.reload();
    await playlistEntry(page, "Check").click();
    await checkMatches(page).getByRole("button", { name: "Check matches (1)" }).click();
    expect(await rowTitles(page)).toEqual([trackTitle(1), trackTitle(2), trackTitle(3)]);

    // Keep the other: nothing is left to check.
    await checkMatches(page)
      .getByRole("button", { name: `Keep ${trackArtist(3)} – ${trackTitle(3)}` })
      .click();
    await checkMatches(page).waitFor({ state: "detached" });

    // The track that found nothing: a new search finds a version, which goes
    // where the export had the track.
    const lyricVideo = `${trackTitle(4)} (Lyric Video)`;
    setYtDlpRules(server.home, [
      { match: matchSearch(4), stdout: line(videoId(4), lyricVideo, "Lyrics", 199) },
      ...importRules,
      playRule(),
    ]);
    const notFound = page.getByRole("region", { name: "Not found" });
    await notFound.getByRole("button", { name: "Not found (1)" }).click();
    await notFound.getByRole("button", { name: `Pick a version of ${trackArtist(4)} – ${trackTitle(4)}` }).click();
    await versions(page)
      .getByRole("button", { name: `Use this: ${lyricVideo}` })
      .click();
    await notFound.waitFor({ state: "detached" });
    expect(await rowTitles(page)).toEqual([trackTitle(1), trackTitle(2), trackTitle(3), trackTitle(4)]);

    // A song found by a search, then put in the playlist: another version of
    // it, from its own row's menu.
    const searched = { id: videoId(500), title: "Mood song", channel: "Band" };
    const remaster = "Mood song (Remastered)";
    setYtDlpRules(server.home, [
      { match: "ytsearch15:mood", stdout: line(searched.id, searched.title, searched.channel, 180) },
      {
        match: "ytsearch6:Band - Mood song",
        stdout:
          line(searched.id, searched.title, searched.channel, 180) + line(videoId(501), remaster, "Band - Topic", 181),
      },
      playRule(),
    ]);
    await navEntry(page, "Search").click();
    const box = page.getByRole("searchbox", { name: "Search songs" });
    await box.fill("mood");
    await box.press("Enter");
    await trackRow(page, searched.title).hover();
    await trackRow(page, searched.title).getByRole("button", { name: "More options" }).click();
    await page.getByRole("menuitem", { name: "Add to playlist" }).click();
    await page.getByRole("menuitem", { name: "Check", exact: true }).click();
    await playlistEntry(page, "Check").click();
    await trackRow(page, searched.title).hover();
    await trackRow(page, searched.title).getByRole("button", { name: "More options" }).click();
    await page.getByRole("menuitem", { name: "Find another version" }).click();
    await versions(page)
      .getByRole("button", { name: `Use this: ${remaster}` })
      .click();
    await versions(page).waitFor({ state: "detached" });
    expect(await rowTitles(page)).toEqual([trackTitle(1), trackTitle(2), trackTitle(3), trackTitle(4), remaster]);
    // The reload cut the previewed song's stream short.
    const cutShort = new RegExp(`^request failed: \\S+/audio/${videoId(202)} net::ERR_ABORTED$`);
    expect(trouble.messages.filter((message) => !cutShort.test(message))).toEqual([]);
  },
);
