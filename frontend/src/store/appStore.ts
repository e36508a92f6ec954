// The page's one observable store. Records are never changed in place: every
// action builds new lists and maps, so subscribers see a change by identity.
// The records of downloaded songs, which grow with the library, are kept in
// collections that a change copies only in part (see idCollections), so that
// a change costs about the same with ten songs or ten thousand; the small
// maps (downloads running, errors, imports) are Maps and Sets copied whole.

import { createStore, useStore, type StoreApi } from "zustand";
import * as backend from "./backend";
import {
  libraryDocumentInSlices,
  newPlaylistId,
  parseLibrary,
  type LibraryReading,
  type Playlist,
  type SongMap,
} from "./library";
import { leftOutNotice } from "./libraryChecks";
import { appended, changesSince, IdMap, IdSet, withoutIds } from "./idCollections";
import { savePreference, storedCacheLimit, storedPlayMode, type PlayMode } from "./preferences";
import { nextTask } from "./slices";
import { formatCount, formatSize } from "./format";
import type { ImportedPlaylist, Song, TrimPlan } from "./records";

export type { Playlist, SongMap } from "./library";
export { IdMap, IdSet } from "./idCollections";
export type { PlayMode } from "./preferences";

export type View =
  | { kind: "home" }
  | { kind: "search" }
  | { kind: "downloads" }
  | { kind: "playlist"; id: string };

export interface ImportProgress {
  total: number;
  done: number;
}

export interface ConfirmRequest {
  title: string;
  body: string;
  /** Label of the confirming button. */
  action: string;
  run: () => void;
}


export interface AppState {
  view: View;
  playlists: Playlist[];
  known: SongMap;
  downloaded: IdSet;
  downloading: ReadonlySet<string>;
  errors: ReadonlyMap<string, string>;
  notice: string | null;
  importing: ReadonlyMap<string, ImportProgress>;
  pendingImport: ImportedPlaylist[] | null;
  confirm: ConfirmRequest | null;
  queue: Song[];
  index: number;
  playing: boolean;
  lastQuery: string;
  results: Song[];
  mode: PlayMode;
  cacheLimit: number;

  setView: (view: View) => void;
  notify: (notice: string | null) => void;
  ask: (request: ConfirmRequest | null) => void;
  setSearch: (query: string, results: Song[]) => void;
  createPlaylist: (name: string) => string;
  deletePlaylist: (id: string) => void;
  addToPlaylist: (id: string, song: Song) => void;
  removeFromPlaylist: (id: string, songId: string) => void;
  setPlaylistSongs: (id: string, songs: Song[]) => void;
  download: (song: Song, quiet?: boolean) => Promise<boolean>;
  removeDownload: (id: string) => Promise<void>;
  playQueue: (queue: Song[], index: number) => void;
  setPlaying: (playing: boolean) => void;
  setMode: (mode: PlayMode) => void;
  setCacheLimit: (bytes: number) => Promise<void>;
  /** The person's choice of a limit: applied at once when it deletes
   * nothing, else asked first, naming what it deletes. */
  chooseCacheLimit: (bytes: number) => Promise<void>;
  step: (offset: number) => void;
  /** Sets a playlist's import progress, or removes it when no total is given. */
  setImportProgress: (playlistId: string, total?: number, done?: number) => void;
}

export type AppStore = StoreApi<AppState>;

/** The small set or map (downloads running, errors, imports) without the
 * given ids; the same one when it holds none of them, so that what did not
 * change does not look changed. */
function without<T extends ReadonlySet<string> | ReadonlyMap<string, unknown>>(collection: T, ids: readonly string[]): T {
  if (!ids.some((id) => collection.has(id))) return collection;
  const copy = collection instanceof Set ? new Set<string>(collection) : new Map(collection as ReadonlyMap<string, unknown>);
  for (const id of ids) copy.delete(id);
  return copy as unknown as T;
}

/** A copy of the set with the id added last (an id it holds keeps its place). */
function withId(set: ReadonlySet<string>, id: string): ReadonlySet<string> {
  return new Set(set).add(id);
}

/** A copy of the map with the entry set (a new key goes last). */
function withEntry<T>(map: ReadonlyMap<string, T>, id: string, value: T): ReadonlyMap<string, T> {
  return new Map(map).set(id, value);
}

function changePlaylist(playlists: Playlist[], id: string, change: (songs: Song[]) => Song[]): Playlist[] {
  return playlists.map((p) => (p.id === id ? { ...p, songs: change(p.songs) } : p));
}

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

export function createAppStore(): AppStore {
  return createStore<AppState>()((set, get) => {
    /** Removes trimmed or deleted songs from the downloads, in one change. */
    const forget = (ids: readonly string[]) =>
      set((s) => ({ downloaded: s.downloaded.without(ids), known: s.known.without(ids) }));

    return {
      view: { kind: "home" },
      playlists: [],
      known: IdMap.of([]),
      downloaded: IdSet.of([]),
      downloading: new Set(),
      errors: new Map(),
      notice: null,
      importing: new Map(),
      pendingImport: null,
      confirm: null,
      queue: [],
      index: -1,
      playing: false,
      lastQuery: "",
      results: [],
      mode: storedPlayMode(),
      cacheLimit: storedCacheLimit(),

      setView: (view) => set({ view }),
      notify: (notice) => set({ notice }),
      ask: (confirm) => set({ confirm }),
      setSearch: (lastQuery, results) => set({ lastQuery, results }),

      createPlaylist: (name) => {
        const id = newPlaylistId();
        set((s) => ({ playlists: [...s.playlists, { id, name, songs: [] }] }));
        return id;
      },
      deletePlaylist: (id) =>
        set((s) => ({
          playlists: s.playlists.filter((p) => p.id !== id),
          view: s.view.kind === "playlist" && s.view.id === id ? { kind: "home" } : s.view,
        })),
      addToPlaylist: (id, song) =>
        set((s) => ({
          playlists: changePlaylist(s.playlists, id, (songs) =>
            songs.some((x) => x.id === song.id) ? songs : [...songs, song],
          ),
        })),
      removeFromPlaylist: (id, songId) =>
        set((s) => ({ playlists: changePlaylist(s.playlists, id, (songs) => songs.filter((x) => x.id !== songId)) })),
      setPlaylistSongs: (id, songs) => set((s) => ({ playlists: changePlaylist(s.playlists, id, () => songs) })),

      download: async (song, quiet = false) => {
        const { downloaded, downloading, cacheLimit } = get();
        if (downloaded.has(song.id)) return true;
        if (downloading.has(song.id)) return false;
        set((s) => ({ downloading: withId(s.downloading, song.id) }));
        let onDisk: boolean;
        try {
          const removed = await backend.Download(song.id, cacheLimit);
          set((s) => ({
            downloaded: s.downloaded.without(removed).with(song.id),
            known: s.known.without(removed).with(song.id, song),
            errors: without(s.errors, [song.id]),
          }));
          onDisk = true;
        } catch (reason) {
          const text = message(reason);
          set((s) => ({
            errors: withEntry(s.errors, song.id, text),
            ...(quiet ? {} : { notice: `Couldn't download "${song.title}": ${text}` }),
          }));
          onDisk = false;
        }
        set((s) => ({ downloading: without(s.downloading, [song.id]) }));
        return onDisk;
      },

      removeDownload: async (id) => {
        try {
          await backend.DeleteDownload(id);
          forget([id]);
        } catch (reason) {
          set({ notice: `Couldn't delete song: ${message(reason)}` });
        }
      },

      playQueue: (queue, index) => set({ queue, index }),
      // The element reports playing again after every start; telling every
      // subscriber of the store that nothing changed costs a start time.
      setPlaying: (playing) => set((s) => (s.playing === playing ? s : { playing })),

      setMode: (mode) => {
        savePreference("playMode", mode);
        set({ mode });
      },

      setCacheLimit: async (bytes) => {
        savePreference("cacheLimit", String(bytes));
        set({ cacheLimit: bytes });
        try {
          const removed = await backend.TrimCache(bytes);
          // An empty answer must keep both maps as they are: a new identity
          // would schedule a library save for nothing.
          if (removed.length > 0) forget(removed);
        } catch (reason) {
          set({ notice: `Couldn't free up space: ${message(reason)}` });
        }
      },

      chooseCacheLimit: async (bytes) => {
        if (bytes === get().cacheLimit) return;
        let plan: TrimPlan;
        try {
          plan = await backend.TrimPreview(bytes);
        } catch (reason) {
          set({ notice: `Couldn't free up space: ${message(reason)}` });
          return;
        }
        if (plan.ids.length === 0) return get().setCacheLimit(bytes);
        set({
          confirm: {
            title: `Free ${formatSize(plan.bytes)} by deleting ${formatCount(plan.ids.length)}?`,
            body: "The songs you played longest ago leave your downloads. They download again if you play them.",
            action: "Delete",
            run: () => void get().setCacheLimit(bytes),
          },
        });
      },

      setImportProgress: (playlistId, total, done = 0) =>
        set((s) => ({
          importing:
            total === undefined
              ? without(s.importing, [playlistId])
              : withEntry(s.importing, playlistId, { total, done }),
        })),

      step: (offset) =>
        set((s) => {
          const index = s.index + offset;
          return index >= 0 && index < s.queue.length ? { index } : {};
        }),
    };
  });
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
  store.setState({ playlists, known, downloaded: IdSet.of(ids) });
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
  const recordsOfListed = recordChanges.every(
    ({ added, replaced, removed }) =>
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
export function downloadState(state: Pick<AppState, "downloaded" | "downloading" | "errors">, id: string): DownloadState {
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
