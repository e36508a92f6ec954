// First-sound benchmark in Chromium: from pointing an audio element at a
// song not yet fetched to its `playing` event, through the audio route,
// beside a bare element of the same page pointed straight at the same host
// (the engine's own progressive playback), in alternating turns. Rows: a
// 4-minute and a 60-minute song at 128 kb/s, the host sending at once, at
// 10× and at 1.5× real time. The resolution is no part of either side: the
// stand-in for yt-dlp is a shell script that prints the host's address, and
// the default browser (whose cookies a resolution asks yt-dlp to use) is
// named at once by a stand-in for xdg-settings; the real one runs a shell
// script's worth of processes on every resolution.
// Prints figures; it passes or fails nothing. Run with
// `npm run bench:first-sound` after ./scripts/build.
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { test } from "../support/browser";
import { openFrame } from "../support/frame";
import { settled } from "../support/settled";
import { startStreamHost } from "../support/streamHost";
import { inAlternatingTurns } from "../support/turns";

const turns = Number(process.env.BENCH_TURNS ?? 5);

const rows = [240, 3600].flatMap((seconds) =>
  [undefined, 10, 1.5].map((pace) => ({
    seconds,
    pace,
    name: `${seconds / 60} min, ${pace ? `${pace}×` : "at once"}`,
  })),
);

/** A yt-dlp that answers a resolution with the host's address at once, and
 * an xdg-settings that names no default browser, in the folder. */
function instantResolver(folder: string, address: string): string {
  const script = (name: string, text: string) => {
    writeFileSync(join(folder, name), `#!/bin/sh\n${text}\n`);
    chmodSync(join(folder, name), 0o755);
  };
  script("yt-dlp", `case "$*" in *bestaudio*) printf '%s\\n{}\\n' '${address}' ;; esac`);
  script("xdg-settings", "exit 0");
  return join(folder, "yt-dlp");
}

/** Milliseconds from a new muted element's src and play() to `playing`;
 * the element lets go of its song after. */
function firstSound(page: Page, src: string): Promise<number> {
  return page.evaluate(
    (src) =>
      new Promise<number>((done, failed) => {
        const audio = new Audio();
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
        audio.addEventListener("error", () => failed(new Error(`${src}: error ${audio.error?.code}`)), { once: true });
        const started = performance.now();
        audio.src = src;
        void audio.play();
      }),
    src,
  );
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const ms = (value: number) => `${value.toFixed(0)} ms`;

test(
  "first sound of a song not yet fetched, beside the bare element",
  { timeout: 3_600_000 },
  async ({ browser, mervo }) => {
    const folder = mkdtempSync(join(tmpdir(), "mervo-first-sound-"));
    const lines = [`first sound in Chromium, ${turns} turns per row, median of per-turn ratios (min–max):`];
    let song = 0;
    try {
      for (const row of rows) {
        const host = await startStreamHost(row.seconds, { pace: row.pace, bitrate: "128k" });
        // The bare element reaches the host under the same test authority
        // Mervo trusts, and from the page's origin, which its policy forbids.
        const context = await browser.newContext({ ignoreHTTPSErrors: true, bypassCSP: true });
        // A server per row: the fetches a row leaves running end with it.
        const server = await mervo({
          ytDlpPath: instantResolver(folder, host.address),
          extraCACerts: host.authority,
          env: { PATH: `${folder}:${process.env.PATH}` },
        });
        try {
          const page = await context.newPage();
          await openFrame(page, server.address);
          await page.waitForLoadState("networkidle");
          const [ours, bare] = await inAlternatingTurns(turns, async (side) => {
            await settled(page);
            song += 1;
            return side === 0
              ? firstSound(page, `/audio/firstsnd${String(song).padStart(3, "0")}`)
              : firstSound(page, `${host.address}?turn=${song}`);
          });
          const ratios = ours.map((time, i) => time / bare[i]!);
          lines.push(
            `  ${row.name.padEnd(16)} Mervo ${ms(median(ours))}, bare ${ms(median(bare))}: ` +
              `${median(ratios).toFixed(2)}× (${Math.min(...ratios).toFixed(2)}–${Math.max(...ratios).toFixed(2)}), target ≤ 1.2× (load ${loadavg()[0]!.toFixed(1)})`,
          );
          console.log(lines.at(-1));
        } finally {
          await context.close();
          await server.stop();
          await host.close();
        }
      }
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
    console.log(["", ...lines, ""].join("\n"));
  },
);
