// Track list benchmark: a 10,000-song playlist beside a 100-song one, in the
// same run and in alternating turns. For each it measures the time from
// opening the view to the first rows drawn, the frame times while scrolling
// from the top to the bottom (95th percentile of the intervals between
// animation frames), and the page's JS heap after the scroll. Prints the
// figures and the per-turn ratios large / small (median, min, max); it passes
// or fails nothing. Run with `npm run bench:tracklist` after ./scripts/build;
// BENCH_TURNS and BENCH_SCROLL_FRAMES change the number of turns and frames;
// BENCH_REDUCED_MOTION=1 asks for reduced motion, so rows enter without "rise".
import type { Page } from "playwright-core";
import { inject } from "vitest";
import { test } from "../support/browser";
import { sidebar } from "../support/frame";
import { libraryText, playlist, song } from "../support/library";
import { inAlternatingTurns } from "../support/turns";

const turns = Number(process.env.BENCH_TURNS ?? 5);
/** Animation frames a scroll from top to bottom takes, whatever the length. */
const scrollFrames = Number(process.env.BENCH_SCROLL_FRAMES ?? 120);

interface Figures {
  firstRows: number;
  /** The same page left alone: what a frame costs here without the list moving. */
  idleFrameP95: number;
  frameP95: number;
  heapMB: number;
}

const lists = [
  { name: "100 songs", songs: 100 },
  { name: "10,000 songs", songs: 10_000 },
];

/** Opens a playlist from the sidebar and answers the milliseconds until the
 * first frame that shows its rows. */
function openPlaylist(page: Page, name: string): Promise<number> {
  return page.evaluate(
    (name) =>
      new Promise<number>((drawn) => {
        const start = performance.now();
        const observer = new MutationObserver(() => {
          if (!document.querySelector('[data-testid="track-row"]')) return;
          observer.disconnect();
          requestAnimationFrame(() => drawn(performance.now() - start));
        });
        observer.observe(document.body, { childList: true, subtree: true });
        const entries = [...document.querySelectorAll<HTMLButtonElement>('nav[aria-label="Playlists"] button')];
        entries.find((entry) => entry.textContent?.startsWith(name))!.click();
      }),
    name,
  );
}

/** Scrolls the view area from top to bottom over a fixed number of frames
 * (or stays where it is) and answers the 95th percentile of the frame intervals. */
function scrollThrough(page: Page, frames: number, moving = true): Promise<number> {
  return page.evaluate(
    ({ frames, moving }) =>
      new Promise<number>((done) => {
        const area = document.querySelector<HTMLElement>('[data-testid="view-area"]')!;
        const step = moving ? (area.scrollHeight - area.clientHeight) / frames : 0;
        const intervals: number[] = [];
        let last = 0;
        let frame = 0;
        const tick = (now: number) => {
          if (last !== 0) intervals.push(now - last);
          last = now;
          if (frame++ === frames) {
            intervals.sort((a, b) => a - b);
            done(intervals[Math.floor(intervals.length * 0.95)]!);
            return;
          }
          if (moving) area.scrollTop = Math.round(step * frame);
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    { frames, moving },
  );
}

async function usedHeapMB(page: Page): Promise<number> {
  const session = await page.context().newCDPSession(page);
  await session.send("HeapProfiler.collectGarbage");
  const { usedSize } = await session.send("Runtime.getHeapUsage");
  await session.detach();
  return usedSize / 1024 ** 2;
}

async function measure(page: Page, name: string): Promise<Figures> {
  const note = (step: string) => process.env.BENCH_TRACE && console.error(`${name}: ${step}`);
  await sidebar(page)
    .getByRole("button", { name: /^Listen now/ })
    .click();
  await page.getByText(/^Good /).waitFor();
  note("home");
  const firstRows = await openPlaylist(page, name);
  note("opened");
  // Lets the entrance of the first rows end, as a person would see it.
  await page.evaluate(() =>
    Promise.allSettled(
      document
        .getAnimations()
        .filter((a) => a.effect?.getTiming().iterations !== Infinity)
        .map((a) => a.finished),
    ),
  );
  note("settled");
  const idleFrameP95 = await scrollThrough(page, scrollFrames, false);
  const frameP95 = await scrollThrough(page, scrollFrames);
  note("scrolled");
  return { firstRows, idleFrameP95, frameP95, heapMB: await usedHeapMB(page) };
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const spread = (values: number[], digits: number, unit = "") =>
  `median ${median(values).toFixed(digits)}${unit} (min ${Math.min(...values).toFixed(digits)}${unit}, max ${Math.max(...values).toFixed(digits)}${unit})`;

test("track list: 10,000 songs beside 100", { timeout: 1_800_000 }, async ({ page, mervo }) => {
  const images = inject("thumbnailBase");
  const playlists = lists.map(({ name, songs }) =>
    playlist(
      name,
      Array.from({ length: songs }, (_, n) => song(n + 1, images)),
    ),
  );
  const server = await mervo({ library: libraryText(playlists) });
  // Without the entrances, to tell their share of a frame apart.
  if (process.env.BENCH_REDUCED_MOTION) await page.emulateMedia({ reducedMotion: "reduce" });
  await page.goto(server.address);
  await sidebar(page).waitFor();
  const figures = await inAlternatingTurns(turns, (side) => measure(page, lists[side]!.name));
  const [small, large] = figures;
  const ratios = (key: keyof Figures) => large.map((figure, i) => figure[key] / small[i]![key]);
  const rows = (key: keyof Figures, label: string, unit: string, digits: number) => [
    `${label}:`,
    ...lists.map(
      ({ name }, i) =>
        `  ${name}: ${spread(
          figures[i]!.map((f) => f[key]),
          digits,
          unit,
        )}`,
    ),
    `  ratio 10,000 / 100: ${spread(ratios(key), 2)}`,
  ];
  console.log(
    [
      "",
      `track list benchmark, ${turns} turns, alternating (targets: first rows within 1.2x, p95 frame <= 16.7 ms):`,
      ...rows("firstRows", "opening the view to the first rows drawn", " ms", 1),
      ...rows(
        "idleFrameP95",
        `frame interval of the open view left still for ${scrollFrames} frames, p95 (this machine's floor)`,
        " ms",
        1,
      ),
      ...rows("frameP95", `frame interval while scrolling top to bottom in ${scrollFrames} frames, p95`, " ms", 1),
      ...rows("heapMB", "JS heap after the scroll (both playlists are in the store in every turn)", " MB", 1),
      "",
    ]
      .map((line) => `  ${line}`)
      .join("\n"),
  );
});
