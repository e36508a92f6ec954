import type { LibrarySlice, SliceOf } from "./appState";
import { IdMap, IdSet } from "./idCollections";
import { newPlaylistId, type Playlist } from "./library";
import { movedItems, playlistNameRule } from "./libraryEdits";
import type { Song } from "./records";

function changeSongs(playlists: Playlist[], id: string, change: (songs: Song[]) => Song[]): Playlist[] {
  return playlists.map((p) => (p.id === id ? { ...p, songs: change(p.songs) } : p));
}

/** Songs of `songs` whose ids are new to `present`, each once, in order. */
function newSongs(present: readonly Song[], songs: readonly Song[]): Song[] {
  const ids = new Set(present.map((song) => song.id));
  return songs.filter((song) => !ids.has(song.id) && Boolean(ids.add(song.id)));
}

export const librarySlice: SliceOf<LibrarySlice> = (set, get) => ({
  playlists: [],
  known: IdMap.of([]),
  downloaded: IdSet.of([]),

  libraryLoaded: ({ playlists, known, downloaded }) => set({ playlists, known, downloaded }),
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
      playlists: changeSongs(s.playlists, id, (songs) =>
        songs.some((x) => x.id === song.id) ? songs : [...songs, song],
      ),
    })),
  removeFromPlaylist: (id, songId) =>
    set((s) => ({ playlists: changeSongs(s.playlists, id, (songs) => songs.filter((x) => x.id !== songId)) })),
  setPlaylistSongs: (id, songs) => set((s) => ({ playlists: changeSongs(s.playlists, id, () => songs) })),
  renamePlaylist: (id, name) => {
    const accepted = playlistNameRule(name);
    if (accepted === undefined) return false;
    set((s) => ({ playlists: s.playlists.map((p) => (p.id === id ? { ...p, name: accepted } : p)) }));
    return true;
  },
  movePlaylistSongs: (id, positions, to) =>
    set((s) => ({ playlists: changeSongs(s.playlists, id, (songs) => movedItems(songs, positions, to)) })),
  movePlaylists: (positions, to) => set((s) => ({ playlists: movedItems(s.playlists, positions, to) })),
  addSongsToPlaylist: (id, songs) => {
    const playlist = get().playlists.find((p) => p.id === id);
    const added = playlist ? newSongs(playlist.songs, songs) : [];
    if (added.length > 0) set((s) => ({ playlists: changeSongs(s.playlists, id, (old) => [...old, ...added]) }));
    return added.length;
  },
  changePlaylist: (id, change) => set((s) => ({ playlists: s.playlists.map((p) => (p.id === id ? change(p) : p)) })),
});
