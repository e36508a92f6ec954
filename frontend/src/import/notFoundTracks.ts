import { appStore } from "../store/appStore";
import type { Track } from "../store/records";

/** Keeps, with an imported playlist, the tracks that found no song, so the
 * playlist view can offer to search for them by hand. An import where every
 * track was found leaves the playlist as it is. */
export function setPlaylistNotFound(playlistId: string, tracks: Track[]) {
  if (tracks.length === 0) return;
  appStore.setState((s) => ({
    playlists: s.playlists.map((p) => (p.id === playlistId ? { ...p, notFound: tracks } : p)),
  }));
}
