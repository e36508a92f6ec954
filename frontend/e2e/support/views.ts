// Helpers for the view tests: search answers of the fake yt-dlp, songs on
// disk of a given size, screenshots kept as artifacts, and the rows of a list.
import { mkdirSync, truncateSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Locator, Page } from "playwright-core";
import { resultsDir } from "./browser";
import { videoId, type Song } from "./library";
import type { YtDlpRule } from "./mervo";

/** The fake yt-dlp's answer to a search, one line per song as Search prints them. */
export function searchRule(songs: Song[]): YtDlpRule {
  return {
    match: "ytsearch",
    stdout: songs.map((s) => `${s.id}\t${s.title}\t${s.artist}\t${s.duration}\n`).join(""),
  };
}

/** A found song as the backend builds it from a search line. */
export function foundSong(n: number, thumbnailBase: string): Song {
  const id = videoId(n);
  return {
    id,
    title: `Mood song ${n}`,
    artist: `Band ${n}`,
    duration: 150 + n,
    image: `${thumbnailBase}/vi/${id}/hqdefault.jpg`,
  };
}

/** Downloads that write a small file, or fail for the given ids. */
export function downloadRules(failing: string[] = [], delay = 0.4): YtDlpRule[] {
  return [
    ...failing.map((id) => ({ match: id, stderr: `ERROR: [youtube] ${id}: Video unavailable\n`, exit: 1, delay })),
    { match: "bestaudio", write_output: "downloaded audio", delay },
  ];
}

/** Changes what the fake yt-dlp answers from now on. */
export function setYtDlpRules(home: string, rules: YtDlpRule[]) {
  writeFileSync(join(home, "ytdlp-rules.json"), JSON.stringify(rules));
}

/** Makes a downloaded song take `bytes` on disk (sparse, so it costs nothing)
 * and dates its last use `daysAgo` days back. */
export function sizeSongFile(dataDir: string, id: string, bytes: number, daysAgo: number) {
  const file = join(dataDir, "audio", `${id}.m4a`);
  writeFileSync(file, "");
  truncateSync(file, bytes);
  const when = new Date(Date.now() - daysAgo * 86_400_000);
  utimesSync(file, when, when);
}

export const viewArea = (page: Page) => page.getByTestId("view-area");
export const trackRows = (page: Page) => viewArea(page).getByTestId("track-row");
export const trackRow = (page: Page, title: string) => trackRows(page).filter({ hasText: title });

/** Titles of the rows drawn, in order. */
export async function rowTitles(page: Page): Promise<string[]> {
  return trackRows(page).evaluateAll((rows) => rows.map((row) => row.querySelector(".font-medium")?.textContent ?? ""));
}

/** Saves a screenshot under test-results/views/, with entrances ended and
 * endless animations (the equalizer, a spinner) held, so the picture is the
 * settled view. */
export async function keepScreenshot(target: Page | Locator, name: string) {
  const dir = join(resultsDir, "views");
  mkdirSync(dir, { recursive: true });
  await target.screenshot({ path: join(dir, `${name}.png`), animations: "disabled", timeout: 90_000 });
}

/** The mean brightness (0 to 255) of each row of pixels in a part of the
 * page, as drawn with entrances ended. The screenshot is read back in a
 * blank page of the same browser, whose canvas decodes it. */
export async function rowBrightness(
  page: Page,
  clip: { x: number; y: number; width: number; height: number },
): Promise<number[]> {
  const png = await page.screenshot({ clip, animations: "disabled" });
  const reader = await page.context().newPage();
  try {
    return await reader.evaluate(async (base64) => {
      const image = new Image();
      image.src = `data:image/png;base64,${base64}`;
      await image.decode();
      const context = new OffscreenCanvas(image.width, image.height).getContext("2d")!;
      context.drawImage(image, 0, 0);
      const { data, width, height } = context.getImageData(0, 0, image.width, image.height);
      return Array.from({ length: height }, (_, y) => {
        let sum = 0;
        for (let i = y * width * 4; i < (y + 1) * width * 4; i += 4) sum += data[i]! + data[i + 1]! + data[i + 2]!;
        return sum / (3 * width);
      });
    }, png.toString("base64"));
  } finally {
    await reader.close();
  }
}
