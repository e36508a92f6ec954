import type { Track } from "../store/records";

/** Identifies a track across playlists: its Spotify address when the export
 * has one, else artist and title. */
export function trackKey(track: Track): string {
  return track.uri !== "" ? track.uri : `${track.artist}|${track.title}`;
}
