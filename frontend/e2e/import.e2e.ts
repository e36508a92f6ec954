import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterEach, beforeEach, expect } from "vitest";
import { resultsDir, test } from "./support/browser";
import { fakeDesktop, type Desktop } from "./support/desktop";
import { navEntry, openFrame, playlistEntry, playlistList, sidebar } from "./support/frame";
import type { Mervo } from "./support/mervo";
import { downloadRule, matchRules, matchSearch, writeExport } from "./support/playlistExports";

const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

// Two exports that share tracks 1-10; tracks 91 and 92 exist nowhere.
const roadTrip = range(1, 14);
const focus = [...range(1, 10), 15, 16, 91, 92];
const found = range(1, 16);

let desktop: Desktop;
let folder: string;
beforeEach(() => {
  desktop = fakeDesktop();
  folder = mkdtempSync(join(tmpdir(), "mervo-exports-"));
  desktop.answerFileDialog([writeExport(folder, "Road_trip.csv", roadTrip), writeExport(folder, "Focus.csv", focus)]);
});
afterEach(() => desktop.remove());

function searchesOf(server: Mervo): string[] {
  const log = readFileSync(join(server.home, "ytdlp-calls.log"), "utf8");
  return log
    .split("\n")
    .filter(Boolean)
    .flatMap((line) => (JSON.parse(line) as string[]).filter((arg) => arg.startsWith("ytsearch")));
}

async function openPreview(page: Page) {
  await sidebar(page).getByRole("button", { name: "Import Spotify playlists" }).click();
  const help = page.getByRole("dialog");
  await help.getByRole("heading", { name: "First, export your playlists" }).waitFor();
  await help.getByRole("button", { name: "Choose CSV files" }).click();
  const preview = page.getByRole("dialog");
  await preview.getByRole("heading", { name: /tracks, ready to go$/ }).waitFor();
  return preview;
}

const tileValue = (dialog: ReturnType<Page["getByRole"]>, label: string) =>
  dialog.getByText(label, { exact: true }).locator("xpath=following-sibling::*[1]").textContent();

// Imports run dozens of yt-dlp stand-ins, and every test starts a server
// and a page; a busy machine needs the time.
const importTime = { timeout: 400_000 };

test(
  "two exports that share ten tracks: the preview's numbers, unticking, and a stream-mode import",
  importTime,
  async ({ page, mervo, trouble }) => {
    const server = await mervo({ ytDlpRules: matchRules(found), env: desktop.env });
    await openFrame(page, server.address);
    const preview = await openPreview(page);

    await expect(preview.getByRole("heading").first().textContent()).resolves.toBe("18 tracks, ready to go");
    await expect(preview.textContent()).resolves.toContain(
      "10 appear in more than one playlist and download once. Songs are matched on YouTube and streamed when you play them. Nothing is downloaded.",
    );
    await expect(tileValue(preview, "Tracks")).resolves.toBe("18");
    await expect(tileValue(preview, "Playtime")).resolves.toBe("1h 0m");
    await expect(tileValue(preview, "Est. size")).resolves.toBe("~56.6 MB");
    await page.screenshot({ path: join(resultsDir, "import-preview.png") });

    await preview.getByText("Focus", { exact: true }).click();
    await expect(preview.getByRole("heading").first().textContent()).resolves.toBe("14 tracks, ready to go");
    await expect(preview.textContent()).resolves.not.toContain("appear in more than one playlist");
    await preview.getByText("Focus", { exact: true }).click();
    await preview.getByRole("button", { name: "Import 2 playlists" }).click();

    // The playlists show at once, with progress in place of their song count.
    await playlistList(page).getByRole("progressbar").first().waitFor();
    const notice = page.getByRole("alert");
    await notice.waitFor({ timeout: 300_000 });
    // The names come in the order their searches ended, which load can swap.
    const [lead, names] = ((await notice.textContent()) ?? "").split(": ");
    expect(lead).toBe("Imported, but couldn't find 2 tracks");
    expect((names ?? "").split(", ").sort()).toEqual(["Artist 091 – Title 091", "Artist 092 – Title 092"]);
    await expect(playlistList(page).getByRole("progressbar").count()).resolves.toBe(0);
    await expect(playlistEntry(page, "Road trip").textContent()).resolves.toBe("Road trip14 songs");
    await expect(playlistEntry(page, "Focus").textContent()).resolves.toBe("Focus12 songs");

    // Each shared track was searched once.
    const searches = searchesOf(server);
    expect(searches).toHaveLength(18);
    expect(new Set(searches).size).toBe(18);
    expect(searches).toContain(matchSearch(1));

    // The tracks that found no song are kept with their playlist.
    const notFoundSaved = () => {
      const library = JSON.parse(readFileSync(join(server.dataDir, "library.json"), "utf8"));
      const record = library.playlists.find((p: { name: string }) => p.name === "Focus");
      return record?.notFound?.map((t: { title: string }) => t.title);
    };
    await expect.poll(notFoundSaved).toEqual(["Title 091", "Title 092"]);

    // …and listed under the playlist, each with a search of its own.
    await playlistEntry(page, "Focus").click();
    const notFound = page.getByRole("region", { name: "Not found" });
    await notFound.getByRole("button", { name: "Not found (2)" }).click();
    await notFound.getByText("Title 092").waitFor();
    await page.screenshot({ path: join(resultsDir, "import-not-found.png") });
    await notFound.getByRole("button", { name: "Search for Artist 091 – Title 091" }).click();
    await expect(page.getByRole("searchbox", { name: "Search songs" }).inputValue()).resolves.toBe(
      "Artist 091 Title 091",
    );
    // A track without a match is a failed call, which the browser reports.
    const failedMatch = /status of 422 .*\/rpc\/MatchCandidates\)$/;
    expect(trouble.messages.filter((message) => !failedMatch.test(message))).toEqual([]);
  },
);

test("in download mode every matched song is downloaded as part of the import", importTime, async ({ page, mervo }) => {
  const server = await mervo({ ytDlpRules: [downloadRule(0.1), ...matchRules(found)], env: desktop.env });
  await page.addInitScript(() => localStorage.setItem("playMode", "download"));
  await openFrame(page, server.address);
  const preview = await openPreview(page);
  await expect(preview.textContent()).resolves.toContain(
    "Songs are matched on YouTube, then downloaded in parallel into your library.",
  );
  await preview.getByRole("button", { name: "Import 2 playlists" }).click();

  // Progress waits for the downloads: a track counts once its song is on disk.
  const bar = playlistList(page).getByRole("progressbar").first();
  await bar.waitFor();
  await page.getByRole("alert").waitFor({ timeout: 300_000 });
  await expect(navEntry(page, "Downloads").textContent()).resolves.toBe("Downloads16");
  await expect(playlistEntry(page, "Focus").textContent()).resolves.toBe("Focus12 songs");
});

test("a cancelled file dialog changes nothing and says nothing", importTime, async ({ page, mervo }) => {
  desktop.answerFileDialog(null);
  const server = await mervo({ env: desktop.env });
  await openFrame(page, server.address);
  await sidebar(page).getByRole("button", { name: "Import Spotify playlists" }).click();
  const picked = page.waitForResponse((response) => response.url().endsWith("/rpc/PickPlaylists"));
  await page.getByRole("button", { name: "Choose CSV files" }).click();
  await expect((await picked).json()).resolves.toBeNull();
  // The help dialog closes as the picker opens; its exit animation may still
  // be running when the answer arrives.
  await page.getByRole("dialog").waitFor({ state: "detached" });
  await expect(page.getByRole("alert").count()).resolves.toBe(0);
});

test("the export help opens the export tool in the system's browser", importTime, async ({ page, mervo }) => {
  const server = await mervo({ env: desktop.env });
  await openFrame(page, server.address);
  await sidebar(page).getByRole("button", { name: "Import Spotify playlists" }).click();
  const opened = page.waitForResponse((response) => response.url().endsWith("/rpc/OpenURL"));
  await page.getByRole("button", { name: /^Open / }).click();
  expect((await opened).status()).toBe(200);
  expect(desktop.openedAddresses()).toEqual(["https://exportify.net/"]);
  // The help stays open.
  await page.getByRole("heading", { name: "First, export your playlists" }).waitFor();
});
