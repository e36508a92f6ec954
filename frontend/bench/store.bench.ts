// Store micro-benchmark: what one download, one unrelated change and one trim
// cost with 1,000 and 10,000 downloaded songs, each beside the same action
// with 100 songs, measured in turns in the same run. The backend is a
// stand-in that answers at once, so the figures are the store's own work and
// that of the subscribers the page keeps (the saver and the selectors of the
// sidebar and the downloads view). Prints figures; passes or fails nothing.
import { test, vi } from "vitest";
import * as backend from "../src/store/backend";
import {
  createAppStore,
  downloadedCount,
  downloadedSongs,
  downloadState,
  libraryLoader,
  type AppStore,
} from "../src/store/appStore";
import type { Song } from "../src/store/records";

vi.mock("../src/store/backend");
const standIn = vi.mocked(backend);

const sizes = [100, 1_000, 10_000];
const turns = Number(process.env.BENCH_TURNS ?? 15);
const repeats = 20;

function song(n: number): Song {
  const id = `v${String(n).padStart(10, "0")}`;
  return {
    id,
    title: `Song number ${n}`,
    artist: `Artist ${n % 97}`,
    duration: 120 + (n % 240),
    image: `https://img/${id}.jpg`,
  };
}

/** A loaded store with `size` downloaded songs and the page's subscribers. */
async function loadedStore(size: number): Promise<AppStore> {
  const songs = Array.from({ length: size }, (_, n) => song(n));
  standIn.LoadLibrary.mockResolvedValue(
    JSON.stringify({ playlists: [], known: Object.fromEntries(songs.map((s) => [s.id, s])) }),
  );
  standIn.Downloaded.mockResolvedValue(songs.map((s) => s.id));
  standIn.SaveLibrary.mockResolvedValue(null);
  const store = createAppStore();
  await libraryLoader(store)();
  // What the page keeps subscribed: the sidebar's count, the home view's
  // list of downloads, and the download state of each of the rows on screen.
  const rows = songs.slice(0, 50).map((s) => s.id);
  const seen: unknown[] = [];
  store.subscribe((state) => {
    seen[0] = downloadedCount(state);
    seen[1] = downloadedSongs(state);
    for (const id of rows) seen[2] = downloadState(state, id);
  });
  return store;
}

type Action = (store: AppStore, round: number) => Promise<unknown> | unknown;

const actions: [string, Action][] = [
  [
    "download() round trip",
    (store, round) => {
      standIn.Download.mockResolvedValueOnce([]);
      return store.getState().download(song(1_000_000 + round));
    },
  ],
  ["unrelated change (a notice)", (store, round) => store.getState().notify(`notice ${round}`)],
  [
    "trim of one song",
    (store) => {
      const oldest = store.getState().downloaded[Symbol.iterator]().next().value!;
      standIn.TrimCache.mockResolvedValueOnce([oldest]);
      return store.getState().setCacheLimit(1024 ** 3);
    },
  ],
];

/** Milliseconds per action, averaged over a few repeats. */
async function timeAction(store: AppStore, action: Action, offset: number): Promise<number> {
  const started = performance.now();
  for (let i = 0; i < repeats; i++) await action(store, offset + i);
  return (performance.now() - started) / repeats;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const ms = (value: number) => `${value.toFixed(3)} ms`;

test("store actions at 100, 1,000 and 10,000 downloaded songs", { timeout: 600_000 }, async () => {
  // The saver's timer is left pending: a save is measured by the boot benchmark.
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  const lines: string[] = [];
  for (const [name, action] of actions) {
    const stores = await Promise.all(sizes.map(loadedStore));
    const times = sizes.map(() => [] as number[]);
    for (let turn = 0; turn < turns; turn++) {
      // Alternate the order so that warming up and the machine's ups and
      // downs touch every size alike.
      const order = turn % 2 === 0 ? [0, 1, 2] : [2, 1, 0];
      for (const which of order) times[which]!.push(await timeAction(stores[which]!, action, turn * repeats));
    }
    lines.push(`${name}:`);
    sizes.forEach((size, which) => {
      const ratios = times[which]!.map((time, turn) => time / times[0]![turn]!);
      const beside =
        which === 0
          ? "(the reference)"
          : `beside 100: ratio median ${median(ratios).toFixed(2)}× (min ${Math.min(...ratios).toFixed(2)}×, max ${Math.max(...ratios).toFixed(2)}×)`;
      lines.push(`  ${size.toLocaleString("en")} songs: median ${ms(median(times[which]!))} ${beside}`);
    });
  }
  console.log(
    ["", `store benchmark, ${turns} turns of ${repeats} actions:`, ...lines.map((l) => `  ${l}`), ""].join("\n"),
  );
});
