import type { ImportProgress } from "../store/appStore";
import { formatCount } from "../store/format";
import type { Song } from "../store/records";

/** The playlist's length in whole minutes, halves rounded up. */
export function lengthInMinutes(songs: readonly Song[]): number {
  const seconds = songs.reduce((sum, song) => sum + song.duration, 0);
  return Math.round(seconds / 60);
}

/** "3 songs · 10 min · importing 4 of 12": the minutes only when not 0, the
 * import only while it runs. */
export function playlistSubtitle(songs: readonly Song[], importing?: ImportProgress): string {
  const minutes = lengthInMinutes(songs);
  let text = formatCount(songs.length);
  if (minutes !== 0) text += ` · ${minutes} min`;
  if (importing) text += ` · importing ${importing.done} of ${importing.total}`;
  return text;
}
