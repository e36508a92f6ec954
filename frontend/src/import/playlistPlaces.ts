import type { Song } from "../store/records";

/** The place of the n-th (from 0) copy of a song in a list, or of its first
 * copy when there are fewer; -1 when it is not there. */
export function placeOf(songs: readonly Song[], id: string, occurrence = 0): number {
  let first = -1;
  let seen = 0;
  for (const [position, song] of songs.entries()) {
    if (song.id !== id) continue;
    if (seen === occurrence) return position;
    if (first < 0) first = position;
    seen += 1;
  }
  return first;
}

/** The list with the song at the place replaced; the same list when the
 * place is outside it. */
export function replacedAt(songs: readonly Song[], position: number, song: Song): Song[] {
  if (position < 0 || position >= songs.length) return [...songs];
  return songs.map((old, i) => (i === position ? song : old));
}

/** The list with the song put right after the first copy of the song with
 * id `follows`: at the start for "", at the end when that song is no longer
 * there or nothing says where it belongs. */
export function insertedAfter(songs: readonly Song[], follows: string | undefined, song: Song): Song[] {
  const anchor = follows === undefined || follows === "" ? -1 : songs.findIndex((s) => s.id === follows);
  const place = follows === "" ? 0 : anchor < 0 ? songs.length : anchor + 1;
  return [...songs.slice(0, place), song, ...songs.slice(place)];
}
