// Boot benchmark: how long the page takes from navigation to the drawn frame,
// and one save of the whole library, with a large library beside an empty
// one measured in the same run. Prints figures; it passes or fails nothing.
// Run with `npm run bench:boot` after ./scripts/build.
import { gzipSync } from "node:zlib";
import type { Browser, Page } from "playwright-core";
import { inject } from "vitest";
import { test } from "../support/browser";
import { sidebar } from "../support/frame";
import { libraryText, playlist, song, type Song } from "../support/library";
import type { Mervo } from "../support/mervo";

const boots = Number(process.env.BENCH_BOOTS ?? 5);

/** What the browser offers to decode. Chromium offers brotli, and the server
 * then compresses every answer with it; the second row shows the same boot
 * when only gzip is offered, to tell the compression's share apart. */
const encodings: { name: string; headers: Record<string, string> }[] = [
  { name: "as the browser asks", headers: {} },
  { name: "gzip only", headers: { "Accept-Encoding": "gzip, deflate" } },
];
type Encoding = (typeof encodings)[number];

/** How long one boot may take before the benchmark gives up. */
const slowest = 180_000;

/** 500 playlists of 40 songs each, drawn from 20,000 known songs. */
function largeLibrary(): string {
  const images = inject("thumbnailBase");
  const known: Song[] = Array.from({ length: 20_000 }, (_, n) => song(n, images));
  const playlists = Array.from({ length: 500 }, (_, p) =>
    playlist(
      `Playlist ${p + 1}`,
      Array.from({ length: 40 }, (_, k) => known[(p * 40 + k) % known.length]!),
    ),
  );
  return libraryText(playlists, known);
}

/** Notes the moment of the first paint after the sidebar appears, counted
 * from the start of the navigation. */
async function watchFrameDrawn(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const observer = new MutationObserver(() => {
      if (!document.querySelector('aside[aria-label="Library"]')) return;
      observer.disconnect();
      requestAnimationFrame(() => {
        (window as unknown as { frameDrawnAt: number }).frameDrawnAt = performance.now();
      });
    });
    observer.observe(document, { childList: true, subtree: true });
  });
}

async function bootOnce(browser: Browser, server: Mervo, playlists: number, encoding: Encoding): Promise<number> {
  const context = await browser.newContext({
    viewport: { width: 1280, height: 800 },
    extraHTTPHeaders: encoding.headers,
  });
  try {
    const page = await context.newPage();
    await watchFrameDrawn(page);
    await page.goto(server.address);
    await sidebar(page).waitFor({ timeout: slowest });
    if (playlists > 0) await sidebar(page).locator("li").nth(playlists - 1).waitFor({ state: "attached", timeout: slowest });
    return await page.waitForFunction(() => (window as unknown as { frameDrawnAt?: number }).frameDrawnAt, null, { timeout: slowest }).then(
      (handle) => handle.jsonValue() as Promise<number>,
    );
  } finally {
    await context.close();
  }
}

/** One save as the page's saver makes it: the document built from the
 * loaded library, then the SaveLibrary call until its answer. */
async function saveOnce(page: Page): Promise<{ build: number; round: number; bytes: number }> {
  return page.evaluate(async () => {
    const token = sessionStorage.getItem("mervo.token") ?? "";
    const call = (operation: string, args: unknown[]) =>
      fetch(`/rpc/${operation}`, {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Mervo-Token": token },
        body: JSON.stringify(args),
      });
    const text: string = await (await call("LoadLibrary", [])).json();
    const library = text === "" ? { playlists: [], known: {} } : JSON.parse(text);
    const started = performance.now();
    const document = JSON.stringify({
      playlists: (library.playlists ?? []).map(({ id, name, songs }: { id: string; name: string; songs: unknown[] }) => ({
        id,
        name,
        songs,
      })),
      known: library.known ?? {},
    });
    const built = performance.now();
    const answer = await call("SaveLibrary", [document]);
    if (answer.status !== 200) throw new Error(`SaveLibrary answered ${answer.status}: ${await answer.text()}`);
    return { build: built - started, round: performance.now() - started, bytes: document.length };
  });
}

async function measureSaves(browser: Browser, server: Mervo, playlists: number): Promise<string> {
  const context = await browser.newContext({ extraHTTPHeaders: encodings[1]!.headers });
  try {
    const page = await context.newPage();
    await page.goto(server.address);
    await sidebar(page).waitFor({ timeout: slowest });
    if (playlists > 0) await sidebar(page).locator("li").nth(playlists - 1).waitFor({ state: "attached", timeout: slowest });
    await saveOnce(page);
    const saves = [];
    for (let i = 0; i < boots; i++) saves.push(await saveOnce(page));
    return (
      `median ${ms(median(saves.map((save) => save.round)))} ` +
      `(of it building the document ${ms(median(saves.map((save) => save.build)))})`
    );
  } finally {
    await context.close();
  }
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const ms = (value: number) => `${value.toFixed(1)} ms`;

async function initialScriptSize(server: Mervo): Promise<string> {
  const index = await (await fetch(server.origin + "/")).text();
  const script = /<script[^>]*src="([^"]+)"/.exec(index)?.[1];
  if (!script) return "no script found in the index page";
  const bytes = Buffer.from(await (await fetch(server.origin + script)).arrayBuffer());
  return `${(bytes.length / 1024).toFixed(1)} KB, ${(gzipSync(bytes).length / 1024).toFixed(1)} KB gzip (budget 150 KB gzip)`;
}

test("boot and save: large library beside an empty one", { timeout: 1_800_000 }, async ({ browser, mervo }) => {
  const cases = [
    { name: "empty library", library: "", playlists: 0 },
    { name: "500 playlists, 20,000 known songs", library: largeLibrary(), playlists: 500 },
  ];
  const lines: string[] = [];
  for (const { name, library, playlists } of cases) {
    const server = await mervo({ library });
    if (lines.length === 0) lines.push(`initial script: ${await initialScriptSize(server)}`);
    lines.push(`${name} (document ${(library.length / 1024).toFixed(0)} KB):`);
    for (const encoding of encodings) {
      await bootOnce(browser, server, playlists, encoding); // warms the browser's caches
      const times: number[] = [];
      for (let i = 0; i < boots; i++) times.push(await bootOnce(browser, server, playlists, encoding));
      lines.push(
        `  ${encoding.name}: navigation to frame drawn median ${ms(median(times))} ` +
          `(min ${ms(Math.min(...times))}, max ${ms(Math.max(...times))})`,
      );
    }
    lines.push(`  one save: ${await measureSaves(browser, server, playlists)}`);
  }
  console.log(["", `boot benchmark, ${boots} boots each:`, ...lines.map((line) => `  ${line}`), ""].join("\n"));
});
