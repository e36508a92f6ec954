import type { Song } from "../store/records";

/** One stable key per row. A playlist may list a song twice, so repeats get
 * the number of their occurrence; a row keeps its key when rows before it go. */
export function rowKeys(songs: readonly Song[]): string[] {
  const seen = new Map<string, number>();
  return songs.map(({ id }) => {
    const count = seen.get(id) ?? 0;
    seen.set(id, count + 1);
    return count === 0 ? id : `${id}#${count}`;
  });
}
