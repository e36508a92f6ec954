// Up next benchmark: the full-screen view opened over a 10,000-song queue
// beside a 100-song one, in the same run and in alternating turns. For each
// it measures the time from the click on the bar to the first frame that
// shows the queue's rows, and the longest task of the page's thread in that
// time (from the long-task timing, which reports tasks of 50 ms and more; 0
// when there was none). Prints the figures and the per-turn ratios large /
// small (median, min, max); it passes or fails nothing. Run with
// `npm run bench:up-next` after ./scripts/build; BENCH_TURNS sets the turns.
import type { Page } from "playwright-core";
import { inject } from "vitest";
import { test } from "../support/browser";
import { playlistEntry, sidebar } from "../support/frame";
import { libraryText, playlist, song } from "../support/library";
import { inAlternatingTurns } from "../support/turns";

const turns = Number(process.env.BENCH_TURNS ?? 5);

interface Figures {
  firstRows: number;
  longestTask: number;
}

const lists = [
  { name: "Hundred", songs: 100 },
  { name: "Ten thousand", songs: 10_000 },
];

/** Plays the playlist from its header's Play button; the song stays loading,
 * since the fake tool takes its time to resolve it. */
async function playList(page: Page, name: string) {
  await playlistEntry(page, name).click();
  await page.getByRole("main").getByRole("button", { name: "Play", exact: true }).first().click();
  await page.getByTestId("now-playing-bar").waitFor();
}

/** Opens the full-screen view and answers the figures of that opening. */
function openView(page: Page): Promise<Figures> {
  return page.evaluate(
    () =>
      new Promise<Figures>((done) => {
        let longestTask = 0;
        const tasks = new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) longestTask = Math.max(longestTask, entry.duration);
        });
        tasks.observe({ type: "longtask" });
        const start = performance.now();
        const observer = new MutationObserver(() => {
          if (!document.querySelector('section[aria-label="Up next"] li')) return;
          observer.disconnect();
          requestAnimationFrame(() => {
            const firstRows = performance.now() - start;
            // Long tasks are reported after they end; one more turn lets the last one in.
            setTimeout(() => {
              tasks.disconnect();
              done({ firstRows, longestTask });
            }, 100);
          });
        });
        observer.observe(document.body, { childList: true, subtree: true });
        document.querySelector<HTMLButtonElement>('button[aria-label="Open now playing"]')!.click();
      }),
  );
}

async function measure(page: Page, name: string): Promise<Figures> {
  await playList(page, name);
  const figures = await openView(page);
  await page.keyboard.press("Escape");
  await page.getByRole("region", { name: "Now playing" }).waitFor({ state: "detached" });
  return figures;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const spread = (values: number[], digits: number, unit = "") =>
  `median ${median(values).toFixed(digits)}${unit} (min ${Math.min(...values).toFixed(digits)}${unit}, max ${Math.max(...values).toFixed(digits)}${unit})`;

test("up next: 10,000 songs beside 100", { timeout: 1_800_000 }, async ({ page, mervo }) => {
  const images = inject("thumbnailBase");
  const playlists = lists.map(({ name, songs }) =>
    playlist(
      name,
      Array.from({ length: songs }, (_, n) => song(n + 1, images)),
    ),
  );
  const server = await mervo({
    library: libraryText(playlists),
    ytDlpRules: [{ match: "--print", delay: 3600, exit: 1 }],
  });
  await page.emulateMedia({ reducedMotion: "reduce" });
  await page.goto(server.address);
  await sidebar(page).waitFor();
  const figures = await inAlternatingTurns(turns, (side) => measure(page, lists[side]!.name));
  const [small, large] = figures;
  const rows = (key: keyof Figures, label: string) => [
    `${label}:`,
    ...lists.map(
      ({ songs }, i) =>
        `  ${songs} songs: ${spread(
          figures[i]!.map((f) => f[key]),
          1,
          " ms",
        )}`,
    ),
    ...(key === "firstRows"
      ? [
          `  ratio 10,000 / 100: ${spread(
            large.map((f, i) => f[key] / small[i]![key]),
            2,
          )}`,
        ]
      : []),
  ];
  console.log(
    [
      "",
      `up next benchmark, ${turns} turns, alternating:`,
      ...rows("firstRows", "click on the bar to the first frame with the queue's rows"),
      ...rows("longestTask", "longest task of the page's thread meanwhile (tasks of 50 ms and more; 0 when none)"),
      "",
    ]
      .map((line) => `  ${line}`)
      .join("\n"),
  );
});
