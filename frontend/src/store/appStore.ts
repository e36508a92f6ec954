// The page's one observable store, composed of slices with one job each
// (see appState). Records are never changed in place: every action builds
// new lists and maps, so subscribers see a change by identity. The records of
// downloaded songs, which grow with the library, are kept in collections
// that a change copies only in part (see idCollections), so that a change
// costs about the same with ten songs or ten thousand; the small maps
// (downloads running, errors, imports) are Maps and Sets copied whole.

import { createStore, useStore } from "zustand";
import type { AppState, AppStore, ImportProgress } from "./appState";
import * as backend from "./backend";
import { message } from "./collections";
import { downloadsSlice } from "./downloadsSlice";
import { importSlice } from "./importSlice";
import { libraryDocumentInSlices, parseLibrary, type LibraryReading, type SongMap } from "./library";
import { leftOutNotice } from "./libraryChecks";
import { librarySlice } from "./librarySlice";
import { appended, changesSince, IdSet, withoutIds } from "./idCollections";
import { navigationSlice } from "./navigationSlice";
import { playerQueueSlice } from "./playerQueueSlice";
import type { Song } from "./records";
import { nextTask } from "./slices";

export type { AppState, AppStore, ConfirmRequest, DownloadUnderWay, ImportProgress, View } from "./appState";
export { downloadCancelled, downloadsAtOnce } from "./downloadsSlice";
export type { Playlist, SongMap } from "./library";
export { IdMap, IdSet } from "./idCollections";
export { playOrderOf } from "./playerQueueSlice";
export type { PlayMode } from "./preferences";

export function createAppStore(): AppStore {
  return createStore<AppState>()((set, get) => ({
    ...librarySlice(set, get),
    ...downloadsSlice(set, get),
    ...playerQueueSlice(set, get),
    ...navigationSlice(set, get),
    ...importSlice(set, get),
  }));
}

export const saveDelay = 250;

/** Saves the library a short while after the last change of the playlists or
 * the known songs, so that bursts of changes become one write. One save at a
 * time: the backend would otherwise see two documents race, and the older
 * one could land last. A change during a save is sent after it. */
function subscribeSaver(store: AppStore) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let saving = false;
  let changedDuringSave = false;

  const save = async () => {
    saving = true;
    do {
      changedDuringSave = false;
      const { playlists, known } = store.getState();
      const document = await libraryDocumentInSlices({ playlists, known }, nextTask);
      // The call makes its body in slices of its own: without a pause the
      // document's last slice and the body's first would hold the page as one.
      await nextTask();
      await backend.SaveLibrary(document).catch(() => {
        // Not reported: the next change writes the whole document again.
      });
    } while (changedDuringSave);
    saving = false;
  };

  store.subscribe((state, previous) => {
    if (state.playlists === previous.playlists && state.known === previous.known) return;
    clearTimeout(timer);
    timer = setTimeout(() => {
      if (saving) changedDuringSave = true;
      else void save();
    }, saveDelay);
  });
}

/** The library from the backend's text. A library that cannot be read is
 * shown to the user and refused: saving over it would lose it. */
async function readLibrary(store: AppStore): Promise<LibraryReading> {
  try {
    return parseLibrary(await backend.LoadLibrary());
  } catch (reason) {
    store.getState().notify(`Couldn't read your library: ${message(reason)}`);
    throw reason;
  }
}

async function loadLibrary(store: AppStore) {
  const [{ playlists, known, leftOut }, ids] = await Promise.all([readLibrary(store), backend.Downloaded()]);
  store.getState().libraryLoaded({ playlists, known, downloaded: IdSet.of(ids) });
  const notice = leftOutNotice(leftOut);
  if (notice !== null) store.getState().notify(notice);
  // Only now: the load itself must not write the file back.
  subscribeSaver(store);
}

/** Returns a function that loads the library into the store on its first call
 * and hands every caller that same completion. A failed load leaves the store
 * empty and never subscribes the saver, so the file stays as it was. */
export function libraryLoader(store: AppStore): () => Promise<void> {
  let completion: Promise<void> | undefined;
  return () => (completion ??= loadLibrary(store));
}

// Reading the per-song maps. Components and other modules go through these
// rather than through the fields, so the maps' representation stays the
// store's own business.

export function isDownloaded(state: Pick<AppState, "downloaded">, id: string): boolean {
  return state.downloaded.has(id);
}

export function isDownloading(state: Pick<AppState, "downloading">, id: string): boolean {
  return state.downloading.has(id);
}

/** How far the song's download is, in whole percent; 0 when none runs. */
export function downloadPercent(state: Pick<AppState, "downloadsUnderWay">, id: string): number {
  return state.downloadsUnderWay.get(id)?.percent ?? 0;
}

/** The message of the song's last failed download, if any. */
export function downloadError(state: Pick<AppState, "errors">, id: string): string | undefined {
  return state.errors.get(id);
}

export function knownSong(state: Pick<AppState, "known">, id: string): Song | undefined {
  return state.known.get(id);
}

export function importProgress(state: Pick<AppState, "importing">, playlistId: string): ImportProgress | undefined {
  return state.importing.get(playlistId);
}

export function downloadedCount(state: Pick<AppState, "downloaded">): number {
  return state.downloaded.size;
}

const songId = (song: Song) => song.id;

let lastDownloadedSongs: { known: SongMap; downloaded: IdSet; songs: Song[] } | undefined;

function listDownloadedSongs(known: SongMap, downloaded: IdSet): Song[] {
  const songs: Song[] = [];
  for (const id of downloaded) {
    const song = known.get(id);
    if (song !== undefined) songs.push(song);
  }
  return songs;
}

/** The last list brought up to date with the changes since, without going
 * through every song: a download appends one, a trim or deletion leaves
 * out a few. Undefined when the changes are not of that kind (the load,
 * or a record changed for a song already listed). */
function updatedDownloadedSongs(
  last: { known: SongMap; downloaded: IdSet; songs: Song[] },
  known: SongMap,
  downloaded: IdSet,
): Song[] | undefined {
  const listChanges = changesSince(last.downloaded, downloaded);
  const recordChanges = changesSince(last.known, known);
  if (!listChanges || !recordChanges) return undefined;
  const touched = new Set<string>();
  for (const { added, removed } of listChanges) {
    if (added !== undefined) touched.add(added);
    removed?.forEach((id) => touched.add(id));
  }
  const recordsOfListed = recordChanges.every(({ added, replaced, removed }) =>
    [added, replaced, ...(removed ?? [])].every((id) => id === undefined || touched.has(id) || !downloaded.has(id)),
  );
  if (!recordsOfListed) return undefined;
  let songs = last.songs;
  for (const { added, removed } of listChanges) {
    if (removed) songs = withoutIds(songs, removed, songId);
    const song = added === undefined ? undefined : known.get(added);
    if (song !== undefined) songs = appended(songs, song);
  }
  return songs;
}

/** The songs on disk whose records are known, in the order of `downloaded`.
 * The same list comes back until `known` or `downloaded` changes, so every
 * view that shows it shares one list and is drawn again only then. */
export function downloadedSongs({ known, downloaded }: Pick<AppState, "known" | "downloaded">): Song[] {
  const last = lastDownloadedSongs;
  if (last?.known === known && last.downloaded === downloaded) return last.songs;
  const songs = (last && updatedDownloadedSongs(last, known, downloaded)) ?? listDownloadedSongs(known, downloaded);
  lastDownloadedSongs = { known, downloaded, songs };
  return songs;
}

export const appStore = createAppStore();
export const loadLibraryOnce = libraryLoader(appStore);

export function useAppStore<T>(selector: (state: AppState) => T): T {
  return useStore(appStore, selector);
}

export function useDownloadedCount(): number {
  return useAppStore(downloadedCount);
}

export type DownloadState = "downloaded" | "downloading" | "failed" | "none";

/** One song's place in the download lifecycle; a song on disk wins over an
 * old error, and a running download over both. */
export function downloadState(
  state: Pick<AppState, "downloaded" | "downloading" | "errors">,
  id: string,
): DownloadState {
  if (isDownloading(state, id)) return "downloading";
  if (isDownloaded(state, id)) return "downloaded";
  if (downloadError(state, id) !== undefined) return "failed";
  return "none";
}

export function useDownloadState(id: string): DownloadState {
  return useAppStore((s) => downloadState(s, id));
}

export function useDownloadedSongs(): Song[] {
  return useAppStore(downloadedSongs);
}

/** How often the page asks how far the running downloads are. */
export const progressInterval = 1000;

/** Asks the backend how far the running downloads are, once a second while
 * any runs and not at all otherwise; one question at a time. */
export function watchDownloadProgress(store: AppStore) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const ask = async () => {
    try {
      store.getState().setDownloadProgress((await backend.DownloadProgress()) ?? {});
    } catch {
      // The next turn asks again.
    }
    timer = undefined;
    schedule();
  };
  const schedule = () => {
    if (timer === undefined && store.getState().downloading.size > 0)
      timer = setTimeout(() => void ask(), progressInterval);
  };
  store.subscribe((state, previous) => {
    if (state.downloading !== previous.downloading) schedule();
  });
}

watchDownloadProgress(appStore);
