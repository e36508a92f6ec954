// The shape of the page's store, one interface for each slice: the library,
// the downloads, the player's queue, navigation and dialogs, and the imports
// under way. Each slice's behaviour is in a file of its own; appStore
// composes them into the one store.

import type { StoreApi } from "zustand";
import type { IdSet } from "./idCollections";
import type { Playlist, SongMap } from "./library";
import type { PlayOrder, Repeat } from "./playOrder";
import type { PlayMode } from "./preferences";
import type { ImportedPlaylist, Song } from "./records";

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

/** The playlists, the records of the songs they and the downloads name, and
 * which songs are on disk. */
export interface LibrarySlice {
  playlists: Playlist[];
  known: SongMap;
  downloaded: IdSet;

  /** Puts the library read at start in place of the empty one. */
  libraryLoaded: (library: { playlists: Playlist[]; known: SongMap; downloaded: IdSet }) => void;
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
  /** Replaces one playlist by what `change` makes of it. */
  changePlaylist: (id: string, change: (playlist: Playlist) => Playlist) => void;
}

/** The downloads running and failed, and the limit of the song cache. */
export interface DownloadsSlice {
  downloading: ReadonlySet<string>;
  /** The songs of `downloading`, with how far each has come. */
  downloadsUnderWay: ReadonlyMap<string, DownloadUnderWay>;
  errors: ReadonlyMap<string, string>;
  cacheLimit: number;

  download: (song: Song, quiet?: boolean) => Promise<boolean>;
  /** Downloads the songs not on disk, a few at a time, none of them quiet. */
  downloadAll: (songs: readonly Song[]) => void;
  /** Stops a running download, or takes back one still waiting its turn. */
  cancelDownload: (id: string) => Promise<void>;
  /** Sets how far the running downloads are, in whole percent by id. */
  setDownloadProgress: (percents: Readonly<Record<string, number>>) => void;
  removeDownload: (id: string) => Promise<void>;
  setCacheLimit: (bytes: number) => Promise<void>;
  /** The person's choice of a limit: applied at once when it deletes
   * nothing, else asked first, naming what it deletes. */
  chooseCacheLimit: (bytes: number) => Promise<void>;
}

/** The play order (`queue` and `index` as the player follows them, where
 * each entry came from, the list started from, shuffle and repeat: see
 * playOrder), whether it plays, and whether songs stream or download. */
export interface PlayerQueueSlice extends PlayOrder {
  playing: boolean;
  mode: PlayMode;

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
  /** Puts in every entry of the song `id` the song that replaces it. */
  replaceInQueue: (id: string, song: Song) => void;
  /** Takes up the songs and places of an order kept from the last time the
   * page ran; shuffle and repeat are kept as preferences of their own. */
  restoreOrder: (order: Pick<PlayOrder, "queue" | "index" | "origins" | "source" | "sourceName">) => void;
  setPlaying: (playing: boolean) => void;
  setMode: (mode: PlayMode) => void;
  step: (offset: number) => void;
  /** Runs `settle` before every change of the play order, until the returned
   * function is called: the player hands the store a step it has started
   * ahead of it, so that a change made meanwhile applies after that step. */
  beforeOrderChange: (settle: () => void) => () => void;
}

/** The view shown, the last search, the notice and the question on screen. */
export interface NavigationSlice {
  view: View;
  notice: string | null;
  confirm: ConfirmRequest | null;
  lastQuery: string;
  results: Song[];

  setView: (view: View) => void;
  notify: (notice: string | null) => void;
  ask: (request: ConfirmRequest | null) => void;
  setSearch: (query: string, results: Song[]) => void;
}

/** The playlist files read and waiting for the person's choice, and how far
 * each playlist's import has come. */
export interface ImportSlice {
  importing: ReadonlyMap<string, ImportProgress>;
  pendingImport: ImportedPlaylist[] | null;

  /** Shows what the chosen files hold, for the person to import. */
  offerImport: (playlists: ImportedPlaylist[]) => void;
  closeImportOffer: () => void;
  /** Sets a playlist's import progress, or removes it when no total is given. */
  setImportProgress: (playlistId: string, total?: number, done?: number) => void;
}

export type AppState = LibrarySlice & DownloadsSlice & PlayerQueueSlice & NavigationSlice & ImportSlice;

export type AppStore = StoreApi<AppState>;

/** What a slice's creator is given: the whole store's `set` and `get`. */
export type SliceOf<T> = (set: StoreApi<AppState>["setState"], get: () => AppState) => T;
