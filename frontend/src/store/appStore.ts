// The page's one observable store. Records are never changed in place: every
// action builds new lists and maps, so subscribers see a change by identity.

import { useMemo } from "react";
import { createStore, useStore, type StoreApi } from "zustand";
import * as backend from "./backend";
import { libraryDocument, newPlaylistId, parseLibrary, type Playlist, type SongMap } from "./library";
import { savePreference, storedCacheLimit, storedPlayMode, type PlayMode } from "./preferences";
import type { ImportedPlaylist, Song } from "./records";

export type { Playlist, SongMap } from "./library";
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

/** Ids as keys; the key order is the order in which ids were added. */
export type IdSet = Record<string, true>;

export interface AppState {
  view: View;
  playlists: Playlist[];
  known: SongMap;
  downloaded: IdSet;
  downloading: IdSet;
  errors: Record<string, string>;
  notice: string | null;
  importing: Record<string, ImportProgress>;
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
  step: (offset: number) => void;
  /** Sets a playlist's import progress, or removes it when no total is given. */
  setImportProgress: (playlistId: string, total?: number, done?: number) => void;
}

export type AppStore = StoreApi<AppState>;

/** Own keys only: "constructor" is a valid video id, and must not find the
 * member that every object inherits. */
export function has(map: Record<string, unknown>, id: string): boolean {
  return Object.hasOwn(map, id);
}

function without<T>(map: Record<string, T>, ids: readonly string[]): Record<string, T> {
  const copy = { ...map };
  for (const id of ids) delete copy[id];
  return copy;
}

function changePlaylist(playlists: Playlist[], id: string, change: (songs: Song[]) => Song[]): Playlist[] {
  return playlists.map((p) => (p.id === id ? { ...p, songs: change(p.songs) } : p));
}

const message = (reason: unknown) => String(reason);

export function createAppStore(): AppStore {
  return createStore<AppState>()((set, get) => {
    /** Removes trimmed or deleted songs from the downloads, in one change. */
    const forget = (ids: readonly string[]) =>
      set((s) => ({ downloaded: without(s.downloaded, ids), known: without(s.known, ids) }));

    return {
      view: { kind: "home" },
      playlists: [],
      known: {},
      downloaded: {},
      downloading: {},
      errors: {},
      notice: null,
      importing: {},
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
        if (has(downloaded, song.id)) return true;
        if (has(downloading, song.id)) return false;
        set((s) => ({ downloading: { ...s.downloading, [song.id]: true } }));
        let onDisk: boolean;
        try {
          const removed = await backend.Download(song.id, cacheLimit);
          set((s) => ({
            downloaded: { ...without(s.downloaded, removed), [song.id]: true },
            known: { ...without(s.known, removed), [song.id]: song },
            errors: without(s.errors, [song.id]),
          }));
          onDisk = true;
        } catch (reason) {
          const text = message(reason);
          set((s) => ({
            errors: { ...s.errors, [song.id]: text },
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
      setPlaying: (playing) => set({ playing }),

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

      setImportProgress: (playlistId, total, done = 0) =>
        set((s) => {
          const importing = without(s.importing, [playlistId]);
          if (total !== undefined) importing[playlistId] = { total, done };
          return { importing };
        }),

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
 * the known songs, so that bursts of changes become one write. */
function subscribeSaver(store: AppStore) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  store.subscribe((state, previous) => {
    if (state.playlists === previous.playlists && state.known === previous.known) return;
    clearTimeout(timer);
    timer = setTimeout(() => {
      const { playlists, known } = store.getState();
      backend.SaveLibrary(libraryDocument({ playlists, known })).catch(() => {
        // Not reported: the next change writes the whole document again.
      });
    }, saveDelay);
  });
}

async function loadLibrary(store: AppStore) {
  const [text, ids] = await Promise.all([backend.LoadLibrary(), backend.Downloaded()]);
  const { playlists, known } = parseLibrary(text);
  const downloaded: IdSet = {};
  for (const id of ids) downloaded[id] = true;
  store.setState({ playlists, known, downloaded });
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
  return has(state.downloaded, id);
}

export function isDownloading(state: Pick<AppState, "downloading">, id: string): boolean {
  return has(state.downloading, id);
}

/** The message of the song's last failed download, if any. */
export function downloadError(state: Pick<AppState, "errors">, id: string): string | undefined {
  return has(state.errors, id) ? state.errors[id] : undefined;
}

export function knownSong(state: Pick<AppState, "known">, id: string): Song | undefined {
  return has(state.known, id) ? state.known[id] : undefined;
}

export function importProgress(state: Pick<AppState, "importing">, playlistId: string): ImportProgress | undefined {
  return has(state.importing, playlistId) ? state.importing[playlistId] : undefined;
}

export function downloadedCount(state: Pick<AppState, "downloaded">): number {
  return Object.keys(state.downloaded).length;
}

/** The songs on disk whose records are known, in the order of `downloaded`. */
export function downloadedSongs({ known, downloaded }: Pick<AppState, "known" | "downloaded">): Song[] {
  return Object.keys(downloaded).flatMap((id) => (has(known, id) ? [known[id]!] : []));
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
  const known = useAppStore((s) => s.known);
  const downloaded = useAppStore((s) => s.downloaded);
  return useMemo(() => downloadedSongs({ known, downloaded }), [known, downloaded]);
}
