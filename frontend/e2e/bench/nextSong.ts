// Next-song benchmark: the time from pressing Next to the audio element's
// `playing` event when the next song was prepared, beside bare audio
// elements of the same page starting the same bytes from a file on disk,
// measured in alternating turns in one run; and, for the record, what a song
// that was not prepared costs when its stream comes at twice real time.
// Two references: a bare element that is playing a song and is pointed at
// the next one, the work the player's one element does; and a new element,
// which has no playing song to let go of first.
// Prints figures; it passes or fails nothing. Run with
// `npm run bench:next-song` after ./scripts/build.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, inject } from "vitest";
import { test } from "../support/browser";
import { openFrame, playlistEntry } from "../support/frame";
import { libraryText, playlist, song, videoId } from "../support/library";
import { hearing, loadTimeout, playPlaylist } from "../support/player";
import { settled } from "../support/settled";
import { startStreamHost, type StreamHost } from "../support/streamHost";

const runs = Number(process.env.BENCH_RUNS ?? 5);

let host: StreamHost;
beforeAll(async () => {
  host = await startStreamHost(240);
}, loadTimeout);
afterAll(() => host.close());

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const ms = (value: number) => `${value.toFixed(1)} ms`;

/** Milliseconds from a click on Next to the element's `playing` event, and
 * to the bar naming the new song (the page's visible answer to the click). */
function timeNext(page: Page): Promise<{ playing: number; named: number }> {
  return page.evaluate(
    () =>
      new Promise<{ playing: number; named: number }>((done) => {
        const audio = document.querySelector("audio")!;
        const bar = document.querySelector('[data-testid="now-playing-bar"]')!;
        const title = bar.querySelector('button[aria-label="Open now playing"]')!;
        const next = bar.querySelector<HTMLButtonElement>('button[aria-label="Next"]')!;
        const shown = title.textContent;
        let playing: number | undefined;
        let named: number | undefined;
        const finish = () => playing !== undefined && named !== undefined && done({ playing, named });
        audio.addEventListener("playing", () => ((playing = performance.now() - started), finish()), { once: true });
        const observer = new MutationObserver(() => {
          if (title.textContent === shown) return;
          named = performance.now() - started;
          observer.disconnect();
          finish();
        });
        observer.observe(title, { subtree: true, childList: true, characterData: true });
        const started = performance.now();
        next.click();
      }),
  );
}

/** Milliseconds from a new bare element's play() to its `playing` event. */
function timeBare(page: Page, id: string): Promise<number> {
  return page.evaluate(
    (id) =>
      new Promise<number>((done) => {
        const audio = new Audio(`/audio/${id}`);
        audio.muted = true;
        audio.addEventListener(
          "playing",
          () => {
            done(performance.now() - started);
            audio.pause();
            audio.removeAttribute("src");
            audio.load();
          },
          { once: true },
        );
        const started = performance.now();
        void audio.play();
      }),
    id,
  );
}

/** Milliseconds from pointing a playing bare element at another song (paused
 * first, as the player does) to its `playing` event; it plays on after. */
function timeBareSwap(page: Page, id: string): Promise<number> {
  return page.evaluate(
    (id) =>
      new Promise<number>((done) => {
        const w = window as unknown as { swapping?: HTMLAudioElement };
        const audio = w.swapping!;
        audio.addEventListener("playing", () => done(performance.now() - started), { once: true });
        const started = performance.now();
        audio.pause();
        audio.src = `/audio/${id}`;
        void audio.play();
      }),
    id,
  );
}

/** Starts the swapping bare element on a song and waits until it plays. */
function startSwapping(page: Page, id: string): Promise<void> {
  return page.evaluate(
    (id) =>
      new Promise<void>((done) => {
        const audio = new Audio(`/audio/${id}`);
        audio.muted = true;
        audio.loop = true;
        (window as unknown as { swapping?: HTMLAudioElement }).swapping = audio;
        audio.addEventListener("playing", () => done(), { once: true });
        void audio.play();
      }),
    id,
  );
}

const summary = (name: string, values: number[]) =>
  `  ${name.padEnd(13)} median ${ms(median(values))}  (${values.map(ms).join(", ")})`;
const ratioLine = (name: string, ratios: number[]) =>
  `  ${name.padEnd(13)} median ${median(ratios).toFixed(2)}x, min ${Math.min(...ratios).toFixed(2)}x, max ${Math.max(...ratios).toFixed(2)}x`;

test(
  "a prepared next song starts about as fast as a file on disk",
  async ({ page, mervo }) => {
    const songs = Array.from({ length: runs + 2 }, (_, n) => song(n + 1, inject("thumbnailBase")));
    const references = Array.from({ length: runs + 1 }, (_, n) => videoId(100 + n));
    const swapped = Array.from({ length: runs + 1 }, (_, n) => videoId(200 + n));
    const server = await mervo({
      extraCACerts: host.authority,
      ytDlpRules: [{ match: "--print", stdout: `${host.address}\n{}\n` }],
      library: libraryText([playlist("Bench", songs)]),
    });
    await openFrame(page, server.address);
    await playPlaylist(page, "Bench");
    await hearing(page, songs[0]!.id);
    await page.evaluate(() => (document.querySelector("audio")!.muted = true));

    // The reference files hold the very bytes the route serves for a stream.
    const bytes = await (await page.request.get(`${server.origin}/audio/${songs[0]!.id}`)).body();
    for (const id of [...references, ...swapped]) writeFileSync(join(server.dataDir, "audio", `${id}.m4a`), bytes);
    await startSwapping(page, swapped[0]!);

    const player: number[] = [];
    const named: number[] = [];
    const bare: number[] = [];
    const swap: number[] = [];
    // Prepared means loaded: the route answers once the stream is in memory.
    const loaded = (id: string) =>
      page.request.get(`${server.origin}/audio/${id}`, { headers: { Range: "bytes=0-0" }, timeout: loadTimeout });
    const measures = [
      async (run: number) => {
        const times = await timeNext(page);
        player.push(times.playing);
        named.push(times.named);
        // Once it plays, the page prepares the song after it: the next turn
        // waits until that load is done, rather than share the machine with
        // its fetch and remux.
        await loaded(songs[run + 2]!.id);
      },
      (run: number) => timeBare(page, references[run]!).then((value) => bare.push(value)),
      (run: number) => timeBareSwap(page, swapped[run + 1]!).then((value) => swap.push(value)),
    ];
    // Each player turn waits for the song after its own; the first is here.
    await loaded(songs[1]!.id);
    for (let run = 0; run < runs; run++) {
      // Each run starts with a different one of the three.
      for (let turn = 0; turn < measures.length; turn++) {
        await settled(page);
        await measures[(run + turn) % measures.length]!(run);
      }
    }
    const per = (reference: number[]) => player.map((value, n) => value / reference[n]!);
    console.log(
      [
        `Next to playing, prepared song, ${runs} runs:`,
        summary("player", player),
        summary("bare, swapped", swap),
        summary("bare, new", bare),
        "player / bare element doing the same work (pointed at the next song while playing), per run (target <= 1.1x):",
        ratioLine("", per(swap)),
        "player / a new bare element, per run:",
        ratioLine("", per(bare)),
        "Next to the bar naming the new song:",
        summary("player", named),
      ].join("\n"),
    );
  },
  runs * 2 * loadTimeout,
);

const unpreparedRuns = Number(process.env.BENCH_UNPREPARED_RUNS ?? 1);
/** How many times real time the slow host sends at. */
const pace = Number(process.env.BENCH_PACE ?? 2);
/** How long a slow stream may take to play or to fail. */
const slowLoad = 300_000;

/** From the click on Play to the element playing, or to the notice that it
 * could not play: whichever comes first, and which it was. */
async function timePlay(page: Page): Promise<{ time: number; outcome: string }> {
  await page.evaluate(() => {
    const w = window as unknown as { clickedAt?: number; endedAt?: number; outcome?: string };
    w.clickedAt = w.endedAt = w.outcome = undefined;
    document.addEventListener("click", () => (w.clickedAt ??= performance.now()), { capture: true, once: true });
    document.addEventListener(
      "playing",
      () => {
        w.endedAt ??= performance.now();
        w.outcome ??= "playing";
      },
      { capture: true, once: true },
    );
    new MutationObserver((_, observer) => {
      const notice = document.querySelector("[role=alert]")?.textContent;
      if (!notice) return;
      w.endedAt ??= performance.now();
      w.outcome ??= `notice: ${notice}`;
      observer.disconnect();
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
  await page.getByRole("main").getByRole("button", { name: "Play", exact: true }).first().click();
  const ended = await page.waitForFunction(
    () => {
      const w = window as unknown as { clickedAt?: number; endedAt?: number; outcome?: string };
      return (
        w.endedAt !== undefined && w.clickedAt !== undefined && { time: w.endedAt - w.clickedAt, outcome: w.outcome }
      );
    },
    null,
    { timeout: slowLoad },
  );
  return (await ended.jsonValue()) as { time: number; outcome: string };
}

test(
  "an unprepared song waits for its whole stream",
  async ({ page, mervo }) => {
    const slow = await startStreamHost(240, { pace });
    try {
      const songs = Array.from({ length: unpreparedRuns }, (_, n) => song(500 + n, inject("thumbnailBase")));
      const server = await mervo({
        extraCACerts: slow.authority,
        ytDlpRules: [{ match: "--print", stdout: `${slow.address}\n{}\n` }],
        library: libraryText(songs.map((one, n) => playlist(`Unprepared ${n + 1}`, [one]))),
      });
      await openFrame(page, server.address);
      const runs: { time: number; outcome: string }[] = [];
      for (let run = 0; run < unpreparedRuns; run++) {
        await playlistEntry(page, `Unprepared ${run + 1}`).click();
        runs.push(await timePlay(page));
        await page.evaluate(() => document.querySelector("audio")?.pause());
      }
      console.log(
        `Play to playing, unprepared 4-minute song sent at ${pace}x real time (${(240 / pace).toFixed(0)} s to arrive):\n` +
          runs.map(({ time, outcome }) => `  ${ms(time)}: ${outcome}`).join("\n"),
      );
    } finally {
      await slow.close();
    }
  },
  unpreparedRuns * slowLoad + loadTimeout,
);
