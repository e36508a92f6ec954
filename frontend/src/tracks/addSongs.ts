import { appStore } from "../store/appStore";
import type { Song } from "../store/records";
import { addedNotice } from "./dragging";
import { nextPlaylistName } from "./playlistName";

/** Adds the songs to a playlist, each once, and says how many went in. */
export function addSongsWithNotice(playlistId: string, songs: readonly Song[]) {
  const { playlists, addSongsToPlaylist, notify } = appStore.getState();
  const playlist = playlists.find((p) => p.id === playlistId);
  if (!playlist) return;
  const offered = new Set(songs.map((song) => song.id)).size;
  notify(addedNotice(addSongsToPlaylist(playlistId, songs), offered, playlist.name));
}

/** A new playlist holding the songs; the view stays where it is. */
export function addSongsToNewPlaylist(songs: readonly Song[]) {
  const { playlists, createPlaylist } = appStore.getState();
  addSongsWithNotice(createPlaylist(nextPlaylistName(playlists.length)), songs);
}
