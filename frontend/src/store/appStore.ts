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
import {
  savePreference,
  storedCacheLimit,
  storedPlayMode,
  storedRepeat,
  storedShuffle,
  type PlayMode,
} from "./preferences";
import * as order from "./playOrder";
import type { PlayOrder, Repeat } from "./playOrder";
import { nextTask } from "./slices";
import { DownloadQueue } from "./downloadQueue";
import { formatCount, formatSize } from "./format";
import { movedItems, playlistNameRule } from "./libraryEdits";
import type { ImportedPlaylist, Song, TrimPlan } from "./records";

export type { Playlist, SongMap } from "./library";
export { IdMap, IdSet } from "./idCollections";
export type { PlayMode } from "./preferences";

export type View = { kind: "home" } | { kind: "search" } | { kind: "downloads" } | { kind: "playlist"; id: string };

export interface ImportProgress {
  total: number;
  done: number;
}

/** A download on its way: the song, and how far it is in whole percent. */
export interface DownloadUnderWay {
  song: Song;
  percent: number;
}

export interface ConfirmRequest {
  title: string;
  body: string;
  /** Label of the confirming button. */
  action: string;
  run: () => void;
}

/** Beside the rest, the play order: `queue` and `index` as the player
 * follows them, where each entry came from, the list started from, shuffle
 * and repeat (see playOrder). */
export interface AppState extends PlayOrder {
  view: View;
  playlists: Playlist[];
  known: SongMap;
  downloaded: IdSet;
  downloading: ReadonlySet<string>;
  /** The songs of `downloading`, with how far each has come. */
  downloadsUnderWay: ReadonlyMap<string, DownloadUnderWay>;
  errors: ReadonlyMap<string, string>;
  notice: string | null;
  importing: ReadonlyMap<string, ImportProgress>;
  pendingImport: ImportedPlaylist[] | null;
  confirm: ConfirmRequest | null;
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
  /** Renames a playlist; a blank name is refused (false) and the old one kept. */
  renamePlaylist: (id: string, name: string) => boolean;
  /** Moves the songs at the given positions of a playlist together, in their
   * order, so that they start at `to` of the list without them. */
  movePlaylistSongs: (id: string, positions: readonly number[], to: number) => void;
  /** Moves the playlists at the given positions so that they start at `to`. */
  movePlaylists: (positions: readonly number[], to: number) => void;
  /** Appends the songs the playlist does not hold yet; how many were added. */
  addSongsToPlaylist: (id: string, songs: readonly Song[]) => number;
  download: (song: Song, quiet?: boolean) => Promise<boolean>;
  /** Downloads the songs not on disk, a few at a time, none of them quiet. */
  downloadAll: (songs: readonly Song[]) => void;
  /** Stops a running download, or takes back one still waiting its turn. */
  cancelDownload: (id: string) => Promise<void>;
  /** Sets how far the running downloads are, in whole percent by id. */
  setDownloadProgress: (percents: Readonly<Record<string, number>>) => void;
  removeDownload: (id: string) => Promise<void>;
  /** Plays a list from one of its songs; `name` heads its part of Up next. */
  playQueue: (queue: Song[], index: number, name?: string) => void;
  playNext: (songs: Song[]) => void;
  addToQueue: (songs: Song[]) => void;
  setShuffle: (shuffle: boolean) => void;
  setRepeat: (repeat: Repeat) => void;
  /** Edits of the entries after the current one, by their position in `queue`. */
  removeFromQueue: (position: number) => void;
  moveInQueue: (from: number, to: number) => void;
  clearQueued: () => void;
  jumpTo: (position: number) => void;
  setPlaying: (playing: boolean) => void;
  setMode: (mode: PlayMode) => void;
  setCacheLimit: (bytes: number) => Promise<void>;
  /** The person's choice of a limit: applied at once when it deletes
   * nothing, else asked first, naming what it deletes. */
  chooseCacheLimit: (bytes: number) => Promise<void>;
  step: (offset: number) => void;
  /** Runs `settle` before every change of the play order, until the returned
   * function is called: the player hands the store a step it has started
   * ahead of it, so that a change made meanwhile applies after that step. */
  beforeOrderChange: (settle: () => void) => () => void;
  /** Sets a playlist's import progress, or removes it when no total is given. */
  setImportProgress: (playlistId: string, total?: number, done?: number) => void;
}

export type AppStore = StoreApi<AppState>;

/** The small set or map (downloads running, errors, imports) without the
 * given ids; the same one when it holds none of them, so that what did not
 * change does not look changed. */
function without<T extends ReadonlySet<string> | ReadonlyMap<string, unknown>>(
  collection: T,
  ids: readonly string[],
): T {
  if (!ids.some((id) => collection.has(id))) return collection;
  const copy =
    collection instanceof Set ? new Set<string>(collection) : new Map(collection as ReadonlyMap<string, unknown>);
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

/** The play-order fields of the state. */
export function playOrderOf(s: AppState): PlayOrder {
  const { queue, index, origins, source, sourceName, shuffle, repeat, turn } = s;
  return { queue, index, origins, source, sourceName, shuffle, repeat, turn };
}

const random = () => Math.random();

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

/** How many downloads asked for together run at once: below the engine's six
 * connections per origin, as the import keeps its jobs. */
export const downloadsAtOnce = 3;
/** How long a cancel waits before asking again for a download the backend
 * did not know yet. */
const cancelRetryDelay = 500;
/** The backend's answer to a download stopped on request: not a failure. */
export const downloadCancelled = "download cancelled";

/** Songs of `songs` whose ids are new to `present`, each once, in order. */
function newSongs(present: readonly Song[], songs: readonly Song[]): Song[] {
  const ids = new Set(present.map((song) => song.id));
  return songs.filter((song) => !ids.has(song.id) && Boolean(ids.add(song.id)));
}

export function createAppStore(): AppStore {
  return createStore<AppState>()((set, get) => {
    /** Removes trimmed or deleted songs from the downloads, in one change. */
    const forget = (ids: readonly string[]) =>
      set((s) => ({ downloaded: s.downloaded.without(ids), known: s.known.without(ids) }));
    const bulkDownloads = new DownloadQueue(downloadsAtOnce);

    /** Enters the song as downloading, with nothing come yet. */
    const markDownloading = (song: Song) =>
      set((s) => ({
        downloading: withId(s.downloading, song.id),
        downloadsUnderWay: withEntry(s.downloadsUnderWay, song.id, { song, percent: 0 }),
      }));
    const unmarkDownloading = (id: string) =>
      set((s) => ({
        downloading: without(s.downloading, [id]),
        downloadsUnderWay: without(s.downloadsUnderWay, [id]),
      }));

    /** The backend's part of a download, for a song marked as downloading. */
    const fetchSong = async (song: Song, quiet: boolean): Promise<boolean> => {
      let onDisk = false;
      try {
        const removed = await backend.Download(song.id, get().cacheLimit);
        set((s) => ({
          downloaded: s.downloaded.without(removed).with(song.id),
          known: s.known.without(removed).with(song.id, song),
          errors: without(s.errors, [song.id]),
        }));
        onDisk = true;
      } catch (reason) {
        const text = message(reason);
        // Stopped on request: the song is simply not downloaded.
        if (text !== downloadCancelled) {
          set((s) => ({
            errors: withEntry(s.errors, song.id, text),
            ...(quiet ? {} : { notice: `Couldn't download "${song.title}": ${text}` }),
          }));
        }
      }
      unmarkDownloading(song.id);
      return onDisk;
    };

    const orderSettlers = new Set<() => void>();
    /** Applies a change of the play order in one change of the state; an
     * order that comes back unchanged changes nothing. */
    const reorder = (change: (current: PlayOrder) => PlayOrder) => {
      for (const settle of orderSettlers) settle();
      set((s) => {
        const current = playOrderOf(s);
        const changed = change(current);
        return changed === current ? s : changed;
      });
    };

    return {
      view: { kind: "home" },
      playlists: [],
      known: IdMap.of([]),
      downloaded: IdSet.of([]),
      downloading: new Set(),
      downloadsUnderWay: new Map(),
      errors: new Map(),
      notice: null,
      importing: new Map(),
      pendingImport: null,
      confirm: null,
      ...order.emptyOrder,
      shuffle: storedShuffle(),
      repeat: storedRepeat(),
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

      renamePlaylist: (id, name) => {
        const accepted = playlistNameRule(name);
        if (accepted === undefined) return false;
        set((s) => ({ playlists: s.playlists.map((p) => (p.id === id ? { ...p, name: accepted } : p)) }));
        return true;
      },
      movePlaylistSongs: (id, positions, to) =>
        set((s) => ({ playlists: changePlaylist(s.playlists, id, (songs) => movedItems(songs, positions, to)) })),
      movePlaylists: (positions, to) => set((s) => ({ playlists: movedItems(s.playlists, positions, to) })),
      addSongsToPlaylist: (id, songs) => {
        const playlist = get().playlists.find((p) => p.id === id);
        const added = playlist ? newSongs(playlist.songs, songs) : [];
        if (added.length > 0) set((s) => ({ playlists: changePlaylist(s.playlists, id, (old) => [...old, ...added]) }));
        return added.length;
      },

      download: async (song, quiet = false) => {
        const { downloaded, downloading } = get();
        if (downloaded.has(song.id)) return true;
        // A song waiting its turn among many is the one asked for now: it
        // starts at once rather than behind the others.
        if (bulkDownloads.drop(song.id)) return fetchSong(song, quiet);
        if (downloading.has(song.id)) return false;
        markDownloading(song);
        return fetchSong(song, quiet);
      },

      downloadAll: (songs) => {
        for (const song of songs) {
          const { downloaded, downloading } = get();
          if (downloaded.has(song.id) || downloading.has(song.id)) continue;
          markDownloading(song);
          void bulkDownloads.run(song.id, () => fetchSong(song, false), false);
        }
      },

      cancelDownload: async (id) => {
        if (bulkDownloads.drop(id)) {
          unmarkDownloading(id);
          return;
        }
        for (let attempt = 0; ; attempt++) {
          try {
            await backend.CancelDownload(id);
            return;
          } catch (reason) {
            // Ended meanwhile, which is what was asked for.
            if (!get().downloading.has(id)) return;
            // A download that has just left the queue may not have reached
            // the backend yet: ask once more a moment later.
            if (attempt === 0) {
              await new Promise((resume) => setTimeout(resume, cancelRetryDelay));
              continue;
            }
            set({ notice: `Couldn't cancel the download: ${message(reason)}` });
            return;
          }
        }
      },

      setDownloadProgress: (percents) =>
        set((s) => {
          let changed = false;
          const next = new Map(s.downloadsUnderWay);
          for (const [id, underWay] of s.downloadsUnderWay) {
            const percent = percents[id];
            if (percent === undefined || percent === underWay.percent) continue;
            next.set(id, { ...underWay, percent });
            changed = true;
          }
          return changed ? { downloadsUnderWay: next } : s;
        }),

      removeDownload: async (id) => {
        try {
          await backend.DeleteDownload(id);
          forget([id]);
        } catch (reason) {
          set({ notice: `Couldn't delete song: ${message(reason)}` });
        }
      },

      playQueue: (queue, index, name = "") => reorder((o) => order.playList(o, queue, index, name, random)),
      playNext: (songs) => reorder((o) => order.playNext(o, songs)),
      addToQueue: (songs) => reorder((o) => order.addToQueue(o, songs)),
      setShuffle: (shuffle) => {
        savePreference("shuffle", String(shuffle));
        reorder((o) => order.setShuffle(o, shuffle, random));
      },
      setRepeat: (repeat) => {
        savePreference("repeat", repeat);
        reorder((o) => order.setRepeat(o, repeat));
      },
      removeFromQueue: (position) => reorder((o) => order.removeEntry(o, position)),
      moveInQueue: (from, to) => reorder((o) => order.moveEntry(o, from, to)),
      clearQueued: () => reorder(order.clearQueued),
      jumpTo: (position) => reorder((o) => order.jumpTo(o, position)),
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

      step: (offset) => reorder((o) => order.step(o, offset, random)),
      beforeOrderChange: (settle) => {
        orderSettlers.add(settle);
        return () => void orderSettlers.delete(settle);
      },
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
