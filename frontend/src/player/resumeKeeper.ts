// Keeps the play order and the position for the next start, and reads them
// back. The order is written a second after it last changed, the position
// every few seconds while playing, at a pause and when the page goes away:
// never on every position update, whose writes would make the page stutter.

import type { AppState, AppStore } from "../store/appStore";
import type { Song } from "../store/records";
import type { Playback } from "./playback";
import { currentSong } from "./rules";
import { encodeOrder, encodePosition, orderKey, positionKey, restoreOrder, type LibraryLookup } from "./resume";

export const orderWriteDelay = 1000;
export const positionWriteInterval = 5000;

/** The library's records: songs on disk and songs of the playlists. */
export function libraryLookup(state: Pick<AppState, "playlists" | "known" | "downloaded">): LibraryLookup {
  const inPlaylists = new Map<string, Song>();
  for (const playlist of state.playlists) for (const song of playlist.songs) inPlaylists.set(song.id, song);
  return (id) => (state.downloaded.has(id) ? state.known.get(id) : undefined) ?? inPlaylists.get(id);
}

function read(storage: Storage | undefined, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function write(storage: Storage | undefined, key: string, text: string) {
  try {
    storage?.setItem(key, text);
  } catch {
    // A full or refused storage only loses the place for the next start.
  }
}

/** Puts the kept order into the store; answers the position to resume at,
 * or undefined when nothing was kept. */
export function restoreKeptOrder(store: AppStore, storage: Storage | undefined): number | undefined {
  const restored = restoreOrder(read(storage, orderKey), read(storage, positionKey), libraryLookup(store.getState()));
  if (!restored) return undefined;
  store.getState().restoreOrder(restored.order);
  return restored.position;
}

const orderChanged = (now: AppState, before: AppState) =>
  now.queue !== before.queue ||
  now.index !== before.index ||
  now.origins !== before.origins ||
  now.source !== before.source ||
  now.sourceName !== before.sourceName;

function whenIdle(target: Window, run: () => void) {
  if (typeof target.requestIdleCallback === "function") target.requestIdleCallback(run, { timeout: 5000 });
  else run();
}

/** Starts keeping; returns the function that stops. */
export function keepPlayOrder(
  playback: Playback,
  store: AppStore,
  storage: Storage | undefined,
  target: Window = window,
) {
  let orderTimer: ReturnType<typeof setTimeout> | undefined;
  const writeOrder = () => {
    clearTimeout(orderTimer);
    orderTimer = undefined;
    const state = store.getState();
    write(storage, orderKey, encodeOrder(state, libraryLookup(state)));
  };
  let lastPositionWrite = 0;
  const writePosition = () => {
    const song = currentSong(store.getState());
    if (!song) return;
    lastPositionWrite = Date.now();
    write(storage, positionKey, encodePosition(song.id, playback.state.getState().time));
  };
  const stopStore = store.subscribe((now, before) => {
    if (orderChanged(now, before)) {
      clearTimeout(orderTimer);
      // Written when the page has nothing else to do: a song change is
      // followed by the next song's start and preparation.
      orderTimer = setTimeout(() => whenIdle(target, writeOrder), orderWriteDelay);
    }
    if (before.playing && !now.playing) writePosition();
  });
  const stopPlayer = playback.state.subscribe((now, before) => {
    if (now.time !== before.time && Date.now() - lastPositionWrite >= positionWriteInterval) writePosition();
  });
  const onLeave = () => {
    if (orderTimer !== undefined) writeOrder();
    writePosition();
  };
  target.addEventListener("pagehide", onLeave);
  return () => {
    clearTimeout(orderTimer);
    stopStore();
    stopPlayer();
    target.removeEventListener("pagehide", onLeave);
  };
}
