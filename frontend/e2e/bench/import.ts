// Import benchmark: a 2,000-track export imported in stream mode beside a
// 100-track one, in alternating turns on one server, with the fake yt-dlp
// answering every search at once. Then the cost of an import to playback:
// from pressing play to the audio element playing, while the 2,000-track
// import runs, beside the same start on the same page, settled, with nothing
// else going on; once with searches that answer at once and once with
// searches that take 3 seconds, as real ones may.
// Prints figures; it passes or fails nothing. Run with
// `npm run bench:import` after ./scripts/build, or one part of it with
// `npm run bench:import -- -t wall` or `-- -t playback`.
import { mkdtempSync, readFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll } from "vitest";
import { test } from "../support/browser";
import { fakeDesktop, type Desktop } from "../support/desktop";
import { playlistList, sidebar } from "../support/frame";
import type { Mervo, MervoOptions } from "../support/mervo";
import { matchRules, writeExport } from "../support/playlistExports";
import { settled } from "../support/settled";
import { startStreamHost, type StreamHost } from "../support/streamHost";

const rounds = Number(process.env.BENCH_ROUNDS ?? 3);
/** The large export's size; smaller on a machine too busy for the full run. */
const largeTracks = Number(process.env.BENCH_TRACKS ?? 2000);
const range = (count: number) => Array.from({ length: count }, (_, i) => i + 1);
const flushDelay = 600;

let host: StreamHost;
let desktop: Desktop;
beforeAll(async () => {
  host = await startStreamHost(60);
  desktop = fakeDesktop();
}, 300_000);
afterAll(async () => {
  await host.close();
  desktop.remove();
});

interface ImportRun {
  wall: number;
  searches: number;
  saves: number;
  longestTask: number;
}

/** Records the page's long tasks from before its script runs. */
async function watchLongTasks(page: Page) {
  await page.addInitScript(() => {
    const tasks: number[] = [];
    (window as unknown as { longTasks: number[] }).longTasks = tasks;
    new PerformanceObserver((list) => list.getEntries().forEach((entry) => tasks.push(entry.duration))).observe({
      type: "longtask",
      buffered: true,
    });
  });
}

function searchCount(server: Mervo): number {
  try {
    return readFileSync(join(server.home, "ytdlp-calls.log"), "utf8")
      .split("\n")
      .filter((line) => line.includes('"ytsearch')).length;
  } catch {
    return 0;
  }
}

async function openPage(browser: Browser, server: Mervo): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await watchLongTasks(page);
  await page.goto(server.address);
  await sidebar(page).waitFor();
  return page;
}

/** Chooses the export through the file dialog and presses Import; gives
 * the moment of the press. */
async function startImport(page: Page, exportPath: string): Promise<number> {
  desktop.answerFileDialog([exportPath]);
  await sidebar(page).getByRole("button", { name: "Import Spotify playlists" }).click();
  await page.getByRole("button", { name: "Choose CSV files" }).click();
  const importButton = page.getByRole("button", { name: "Import 1 playlist" });
  await importButton.waitFor();
  const pressed = Date.now();
  await importButton.click();
  return pressed;
}

const playlistCount = (page: Page) => playlistList(page).locator("li").count();

/** Waits until the import has added its playlist and no progress bar is
 * left. A small import with instant searches may show its bar for less
 * than a poll, so the bar is not waited for. */
const importFinished = (page: Page, playlistsBefore: number) =>
  page.waitForFunction(
    (before) =>
      document.querySelectorAll('nav[aria-label="Playlists"] li').length > before &&
      document.querySelectorAll('[role="progressbar"]').length === 0,
    playlistsBefore,
    { timeout: 0, polling: 50 },
  );

async function importOnce(browser: Browser, server: Mervo, exportPath: string): Promise<ImportRun> {
  // A fresh page each time: the match cache lives as long as the page.
  const page = await openPage(browser, server);
  try {
    let saves = 0;
    page.on("request", (request) => request.url().endsWith("/rpc/SaveLibrary") && (saves += 1));
    const searchesBefore = searchCount(server);
    const playlistsBefore = await playlistCount(page);
    const pressed = await startImport(page, exportPath);
    await importFinished(page, playlistsBefore);
    const wall = Date.now() - pressed;
    // The save of the finished playlist comes a moment after.
    await page.waitForTimeout(500);
    const longestTask = await page.evaluate(() =>
      Math.max(0, ...(window as unknown as { longTasks: number[] }).longTasks),
    );
    return { wall, searches: searchCount(server) - searchesBefore, saves, longestTask };
  } finally {
    await page.context().close();
  }
}

/** From play() to the element's "playing" event, for a song not yet loaded. */
function startSong(page: Page, id: string): Promise<number> {
  return page.evaluate(async (id) => {
    const audio = new Audio(`/audio/${id}`);
    audio.muted = true;
    const started = performance.now();
    await new Promise<void>((playing, failed) => {
      audio.addEventListener("playing", () => playing(), { once: true });
      audio.addEventListener("error", () => failed(new Error(`audio error ${audio.error?.code}`)), { once: true });
      void audio.play().catch(failed);
    });
    const elapsed = performance.now() - started;
    audio.pause();
    audio.src = "";
    return elapsed;
  }, id);
}

/** A line as each round ends, so that a run stopped early still shows what
 * it measured. */
const progress = (line: string) => console.log(`  ${line} (load ${loadavg()[0]!.toFixed(1)})`);

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const ms = (value: number) => `${value.toFixed(0)} ms`;
const spread = (values: number[], unit: (v: number) => string) =>
  `median ${unit(median(values))} (min ${unit(Math.min(...values))}, max ${unit(Math.max(...values))})`;

function describeRuns(name: string, runs: ImportRun[]): string[] {
  const walls = runs.map((run) => run.wall);
  return [
    `${name}: wall ${spread(walls, ms)}`,
    `    searches (Match calls) ${runs.map((run) => run.searches).join(", ")}`,
    `    library saves ${runs.map((run) => run.saves).join(", ")} ` +
      `(bound per run: wall / ${flushDelay} ms + 1 = ${runs.map((run) => Math.floor(run.wall / flushDelay) + 1).join(", ")})`,
    `    longest task ${spread(
      runs.map((run) => run.longestTask),
      ms,
    )}`,
  ];
}

/** Starts of a song not yet loaded, in rounds: on a settled page with
 * nothing else going on, then on the same page a second after an import of
 * the large export began. */
async function playDuringImports(browser: Browser, server: Mervo, large: string, nextSong: () => string) {
  const idle: number[] = [];
  const busy: number[] = [];
  for (let round = 0; round < rounds; round++) {
    const page = await openPage(browser, server);
    try {
      // The page's own start (its boot, its first frames) is no part of the idle figure.
      await page.waitForLoadState("networkidle");
      await settled(page);
      idle.push(await startSong(page, nextSong()));
      await startImport(page, large);
      // Let the import fill the connections before pressing play.
      await page.waitForTimeout(1000);
      busy.push(await startSong(page, nextSong()));
      progress(`play round ${round + 1}: idle ${ms(idle.at(-1)!)}, during the import ${ms(busy.at(-1)!)}`);
    } finally {
      await page.context().close();
    }
    // Closing the page ends the import; the calls it had in flight still
    // run out in the backend before the next idle start.
    await new Promise((drained) => setTimeout(drained, 10_000));
  }
  return { idle, busy, ratios: busy.map((time, i) => time / idle[i]!) };
}

const serverWith = (mervo: (options?: MervoOptions) => Promise<Mervo>, searchDelay: number) =>
  mervo({
    extraCACerts: host.authority,
    ytDlpRules: [
      { match: "bestaudio", stdout: `${host.address}\n{}\n` },
      ...matchRules(range(largeTracks), searchDelay),
    ],
    env: desktop.env,
  });

const ratio = (v: number) => `${v.toFixed(2)}×`;
const print = (lines: string[]) => console.log(["", ...lines, ""].map((line) => `  ${line}`).join("\n"));

let exports: { large: string; small: string };
beforeAll(() => {
  const folder = mkdtempSync(join(tmpdir(), "mervo-import-bench-"));
  exports = {
    large: writeExport(folder, "Large.csv", range(largeTracks)),
    small: writeExport(folder, "Small.csv", range(100)),
  };
});

// The two parts run apart (`-t wall` or `-t playback`): on a busy machine
// a large import below everyone's priority can take most of an hour.
test("wall time of an import of 2,000 tracks beside 100", { timeout: 3_600_000 }, async ({ browser, mervo }) => {
  const server = await serverWith(mervo, 0);
  const smallRuns: ImportRun[] = [];
  const largeRuns: ImportRun[] = [];
  const wallRatios: number[] = [];
  for (let round = 0; round < rounds; round++) {
    smallRuns.push(await importOnce(browser, server, exports.small));
    largeRuns.push(await importOnce(browser, server, exports.large));
    wallRatios.push(largeRuns[round]!.wall / smallRuns[round]!.wall);
    progress(
      `import round ${round + 1}: 100 tracks ${ms(smallRuns[round]!.wall)}, ${largeTracks} ${ms(largeRuns[round]!.wall)}`,
    );
  }
  print([
    `import benchmark, ${rounds} alternating rounds, stream mode, fake yt-dlp answering at once:`,
    ...describeRuns("100 tracks", smallRuns),
    ...describeRuns(`${largeTracks} tracks`, largeRuns),
    `${largeTracks} against 100 tracks, wall time per pair: ${spread(wallRatios, ratio)}`,
  ]);
});

test("playback during an import of 2,000 tracks", { timeout: 3_600_000 }, async ({ browser, mervo }) => {
  // Each start plays a song the stream cache has not seen.
  let songNumber = 0;
  const nextSong = () => `benchsong${String(++songNumber).padStart(2, "0")}`;
  const instant = await playDuringImports(browser, await serverWith(mervo, 0), exports.large, nextSong);
  const slow = await playDuringImports(browser, await serverWith(mervo, 3), exports.large, nextSong);
  print(
    (
      [
        ["searches answering at once", instant],
        ["searches taking 3 s", slow],
      ] as const
    ).flatMap(([name, { idle, busy, ratios }]) => [
      `${name}, ${rounds} rounds:`,
      `    play to playing on a settled page with nothing else running: ${spread(idle, ms)}`,
      `    play to playing during the ${largeTracks}-track import: ${spread(busy, ms)}`,
      `    during the import against idle, per pair: ${spread(ratios, ratio)} (target within 1.2×)`,
    ]),
  );
});
