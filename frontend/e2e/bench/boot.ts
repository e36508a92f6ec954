// Boot benchmark: how long the page takes from navigation to the painted
// frame, and what one save of the whole library costs the page, with a large
// library measured in turns with an empty one in the same run. Prints
// figures; it passes or fails nothing. Run with `npm run bench:boot` after
// ./scripts/build.
import { loadavg } from "node:os";
import { gzipSync } from "node:zlib";
import type { Browser, Page } from "playwright-core";
import { inject } from "vitest";
import { test } from "../support/browser";
import { sidebar } from "../support/frame";
import { libraryText, playlist, song, type Song } from "../support/library";
import { BareChromium } from "../support/bareChromium";
import type { Mervo } from "../support/mervo";

const turns = Number(process.env.BENCH_BOOTS ?? 5);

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

interface Library {
  name: string;
  server: Mervo;
  playlists: number;
  bytes: number;
}

/** Notes the moment after the first paint of the sidebar, counted from the
 * start of the navigation: a task queued from the animation frame runs once
 * that frame has been painted. The page keeps it as a promise, so that the
 * benchmark can wait for it without asking the page again and again: asking
 * runs on the page's thread and would compete with the boot it measures, the
 * more so the more there is on the page. */
function watchFramePainted() {
  (window as unknown as { framePainted: Promise<number> }).framePainted = new Promise((painted) => {
    const observer = new MutationObserver(() => {
      if (!document.querySelector('aside[aria-label="Library"]')) return;
      observer.disconnect();
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => painted(performance.now());
        channel.port2.postMessage(null);
      });
    });
    observer.observe(document, { childList: true, subtree: true });
  });
}

const framePaintedScript = `(${watchFramePainted.toString()})()`;
const viewport = { width: 1280, height: 800 };

async function openLibrary(page: Page, library: Library): Promise<void> {
  await page.goto(library.server.address);
  await sidebar(page).waitFor({ timeout: slowest });
  // The sidebar draws the entries in view; the first stands for the list.
  if (library.playlists > 0) await sidebar(page).locator("li").first().waitFor({ timeout: slowest });
}

/** Boots the page in a Chromium without the test driver (see BareChromium):
 * what the driver's network inspector adds falls on the large library's
 * side only. */
async function bootOnce(chromium: BareChromium, library: Library): Promise<number> {
  return chromium.withPage(library.server.address, viewport, framePaintedScript, async (evaluate) => {
    const paintedAt = await evaluate<number>("window.framePainted");
    const entries = await evaluate<number>(`document.querySelectorAll('aside[aria-label="Library"] li').length`);
    if (library.playlists > 0 && entries === 0)
      throw new Error("the frame was painted without the library's playlists");
    return paintedAt;
  });
}

interface LeastWork {
  /** The LoadLibrary answer's bytes into the page. */
  transfer: number;
  /** Its text decoded and parsed: the call's JSON, then the document. */
  parse: number;
}

/** What a boot of the large library must do that an empty one need not, at
 * the least: bring the answer into the page and parse it. Timed on a page
 * that has booted and has nothing else to do. */
async function leastWork(chromium: BareChromium, library: Library): Promise<LeastWork[]> {
  return chromium.withPage(library.server.address, viewport, framePaintedScript, async (evaluate) => {
    await evaluate("window.framePainted");
    return evaluate<LeastWork[]>(`(async () => {
      const times = [];
      for (let i = 0; i < ${turns}; i++) {
        const start = performance.now();
        const response = await fetch("/rpc/LoadLibrary", {
          method: "POST",
          headers: { "Content-Type": "application/json", "X-Mervo-Token": sessionStorage.getItem("mervo.token") },
          body: "[]",
        });
        const bytes = await response.arrayBuffer();
        const received = performance.now();
        JSON.parse(JSON.parse(new TextDecoder().decode(bytes)));
        times.push({ transfer: received - start, parse: performance.now() - received });
      }
      return times;
    })()`);
  });
}

interface SaveFigures {
  /** From the saver's timer firing to the SaveLibrary answer. */
  wall: number;
  /** The longest stretch between two beats of a zero-delay timer. */
  longestGap: number;
  /** The longest task of the page's thread in that time, on the clock and
   * on the processor, from a trace. */
  longestTask: TaskTimes;
}

interface TaskTimes {
  wall: number;
  cpu: number;
}

interface TraceEvent {
  name: string;
  ph: string;
  ts: number;
  dur?: number;
  tdur?: number;
  pid: number;
  tid: number;
  args?: { data?: { timeout?: number; timerId?: number; url?: string; requestId?: string } };
}

/** The longest task of the page's thread from the saver's timer firing to
 * the SaveLibrary answer (milliseconds): its wall time is what the page
 * could not answer input for; its thread time leaves out the time the
 * thread waited for a processor on a busy machine. A heartbeat's gap can be
 * longer than any task: the page's scheduler runs input, frames and posted
 * messages before timers. */
function longestTask(events: TraceEvent[]): TaskTimes {
  const sent = events.find((e) => e.name === "ResourceSendRequest" && e.args?.data?.url?.endsWith("/rpc/SaveLibrary"));
  const answered = events.find(
    (e) =>
      (e.name === "ResourceFinish" || e.name === "ResourceReceiveResponse") &&
      e.args?.data?.requestId === sent?.args?.data?.requestId,
  );
  const timer = events.findLast(
    (e) => e.name === "TimerInstall" && e.args?.data?.timeout === saveDelay && e.ts < sent!.ts,
  );
  const fired = events.find((e) => e.name === "TimerFire" && e.args?.data?.timerId === timer?.args?.data?.timerId);
  if (!sent || !answered || !fired) {
    throw new Error(`the trace lacks the save's ${!sent ? "request" : !answered ? "answer" : "timer"}`);
  }
  const tasks = events.filter(
    (e) =>
      e.name === "RunTask" &&
      e.ph === "X" &&
      e.pid === fired.pid &&
      e.tid === fired.tid &&
      e.ts + (e.dur ?? 0) >= fired.ts &&
      e.ts <= answered.ts,
  );
  return {
    wall: Math.max(0, ...tasks.map((e) => (e.dur ?? 0) / 1000)),
    cpu: Math.max(0, ...tasks.map((e) => (e.tdur ?? 0) / 1000)),
  };
}

/** The saver's quiet period before it saves. */
const saveDelay = 250;

/** One save as the user causes it: a new playlist, then the page's own
 * saver. The trace gives the page thread's longest task from the saver's
 * timer to the answer; a heartbeat gives the longest stretch in which a
 * timer could not run. The heartbeat is a zero-delay timer (a beat at most
 * every 4 ms): a heartbeat of messages beats tens of thousands of times a
 * second, and collecting its message events made the page's thread sweep
 * for 14-110 ms at a time, tasks that no save has without it. */
async function saveOnce(browser: Browser, page: Page, name: string): Promise<SaveFigures> {
  await page.evaluate(() => {
    const w = window as unknown as { changedAt?: number; gaps: [number, number][]; beating: boolean };
    w.changedAt = undefined;
    w.gaps = [];
    w.beating = true;
    document.addEventListener("keydown", () => (w.changedAt = performance.now()), { capture: true, once: true });
    let last = performance.now();
    const beat = () => {
      const now = performance.now();
      if (now - last > 4) w.gaps.push([now, now - last]);
      last = now;
      if (w.beating) setTimeout(beat, 0);
    };
    setTimeout(beat, 0);
  });
  await sidebar(page).getByRole("button", { name: "Create playlist", exact: true }).click();
  await browser.startTracing(page, { categories: ["devtools.timeline", "disabled-by-default-devtools.timeline"] });
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("textbox").fill(name);
  const saved = page.waitForResponse((response) => response.url().endsWith("/rpc/SaveLibrary"), { timeout: slowest });
  await dialog.getByRole("textbox").press("Enter");
  if ((await saved).status() !== 200) throw new Error(`SaveLibrary answered ${(await saved).status()}`);
  await (await saved).finished();
  const trace = JSON.parse((await browser.stopTracing()).toString()) as { traceEvents: TraceEvent[] };
  const figures = await page.evaluate(() => {
    const w = window as unknown as { changedAt: number; gaps: [number, number][]; beating: boolean };
    w.beating = false;
    const saves = performance.getEntriesByType("resource").filter((entry) => entry.name.endsWith("/rpc/SaveLibrary"));
    const answered = (saves.at(-1) as PerformanceResourceTiming).responseEnd;
    const timerFired = w.changedAt + 250;
    const duringSave = w.gaps.filter(([end]) => end > timerFired && end <= answered + 1).map(([, gap]) => gap);
    return { wall: answered - timerFired, longestGap: Math.max(0, ...duringSave) };
  });
  return { ...figures, longestTask: longestTask(trace.traceEvents) };
}

async function measureSaves(browser: Browser, library: Library): Promise<SaveFigures[]> {
  const context = await browser.newContext({ viewport });
  try {
    const page = await context.newPage();
    await openLibrary(page, library);
    await saveOnce(browser, page, "Warm-up");
    const saves: SaveFigures[] = [];
    for (let i = 0; i < turns; i++) saves.push(await saveOnce(browser, page, `Saved ${i + 1}`));
    return saves;
  } finally {
    await context.close();
  }
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const ms = (value: number) => `${value.toFixed(1)} ms`;
const spread = (values: number[], unit: (value: number) => string) =>
  `median ${unit(median(values))} (min ${unit(Math.min(...values))}, max ${unit(Math.max(...values))})`;
const ratio = (value: number) => `${value.toFixed(2)}×`;
const loadAverage = () =>
  loadavg()
    .map((value) => value.toFixed(1))
    .join(", ");

async function initialScriptSize(server: Mervo): Promise<string> {
  const index = await (await fetch(server.origin + "/")).text();
  const script = /<script[^>]*src="([^"]+)"/.exec(index)?.[1];
  if (!script) return "no script found in the index page";
  const bytes = Buffer.from(await (await fetch(server.origin + script)).arrayBuffer());
  return `${(bytes.length / 1024).toFixed(1)} KB, ${(gzipSync(bytes).length / 1024).toFixed(1)} KB gzip (budget 150 KB gzip)`;
}

test("boot and save: large library beside an empty one", { timeout: 1_800_000 }, async ({ browser, mervo }) => {
  const loadAtStart = loadAverage();
  const large = largeLibrary();
  const empty: Library = { name: "empty library", server: await mervo({ library: "" }), playlists: 0, bytes: 0 };
  const big: Library = {
    name: "500 playlists, 20,000 known songs",
    server: await mervo({ library: large }),
    playlists: 500,
    bytes: large.length,
  };

  // Warm the browser's caches, then boot the two in turns so that the
  // machine's ups and downs touch both alike.
  const chromium = BareChromium.start();
  const boots = { empty: [] as number[], big: [] as number[], ratios: [] as number[] };
  let least: LeastWork[];
  try {
    await bootOnce(chromium, empty);
    await bootOnce(chromium, big);
    for (let i = 0; i < turns; i++) {
      const emptyBoot = await bootOnce(chromium, empty);
      const bigBoot = await bootOnce(chromium, big);
      boots.empty.push(emptyBoot);
      boots.big.push(bigBoot);
      boots.ratios.push(bigBoot / emptyBoot);
    }
    least = await leastWork(chromium, big);
  } finally {
    chromium.close();
  }
  const leastTotal = least.map((work) => work.transfer + work.parse);

  const emptySaves = await measureSaves(browser, empty);
  const bigSaves = await measureSaves(browser, big);

  const lines = [
    `initial script: ${await initialScriptSize(empty.server)}`,
    `machine load at the start: ${loadAtStart}; at the end: ${loadAverage()} (1, 5 and 15 minutes)`,
    `navigation to frame painted, ${turns} boots each in turns:`,
    `  ${empty.name}: ${spread(boots.empty, ms)}`,
    `  ${big.name} (document ${(big.bytes / 1024).toFixed(0)} KB): ${spread(boots.big, ms)}`,
    `  large / empty, per pair: ${spread(boots.ratios, ratio)} (target 1.30×)`,
    `  what the target leaves the large library beyond an empty boot (0.30 × the empty median): ${ms(0.3 * median(boots.empty))}`,
    `the least a large boot adds, on a booted page with nothing else to do, ${turns} times:`,
    `  LoadLibrary's answer into the page: ${spread(
      least.map((work) => work.transfer),
      ms,
    )}`,
    `  decoding and parsing it (the call's JSON, then the document): ${spread(
      least.map((work) => work.parse),
      ms,
    )}`,
    `  both: ${spread(leastTotal, ms)}`,
    `one save through the page's saver (timer fired to answer), ${turns} each:`,
    `  ${empty.name}: ${spread(
      emptySaves.map((save) => save.wall),
      ms,
    )}`,
    `  ${big.name}: ${spread(
      bigSaves.map((save) => save.wall),
      ms,
    )}`,
    `longest main-thread task from the saver's timer to the answer, wall time (target under 50 ms):`,
    `  ${empty.name}: ${spread(
      emptySaves.map((save) => save.longestTask.wall),
      ms,
    )}`,
    `  ${big.name}: ${spread(
      bigSaves.map((save) => save.longestTask.wall),
      ms,
    )}`,
    `the longest task's time on the processor (thread time):`,
    `  ${empty.name}: ${spread(
      emptySaves.map((save) => save.longestTask.cpu),
      ms,
    )}`,
    `  ${big.name}: ${spread(
      bigSaves.map((save) => save.longestTask.cpu),
      ms,
    )}`,
    `longest gap between beats of a zero-delay timer in the same time:`,
    `  ${empty.name}: ${spread(
      emptySaves.map((save) => save.longestGap),
      ms,
    )}`,
    `  ${big.name}: ${spread(
      bigSaves.map((save) => save.longestGap),
      ms,
    )}`,
  ];
  console.log(["", "boot benchmark:", ...lines.map((line) => `  ${line}`), ""].join("\n"));
});
