import type { Song } from "../store/records";

/** Puts an import's songs into its playlist as they arrive, in the export's
 * order, while a person may change the playlist meanwhile: each write adds
 * only the songs that arrived since the last one and keeps everything else
 * as the person left it, so a song they added stays and a song they removed
 * does not come back.
 *
 * Every arrival is a record of its own, so the import recognises its songs
 * in the playlist by identity, also when two tracks matched one video. */
export class ImportPlacement {
  private readonly arrived: (Song | undefined)[] = [];
  private readonly written = new Set<number>();

  arrive(position: number, song: Song) {
    this.arrived[position] = song;
  }

  /** The playlist's songs with the new arrivals added: each right after the
   * import's nearest earlier song still in the playlist, or, when there is
   * none, before the import's first song still there, else at the end. */
  mergedInto(songs: readonly Song[]): readonly Song[] {
    const ours = new Set<Song>();
    for (const position of this.written) ours.add(this.arrived[position]!);
    const present = new Set(songs);
    const following = new Map<Song, Song[]>();
    const leading: Song[] = [];
    let anchor: Song | undefined;
    for (const [position, song] of this.arrived.entries()) {
      if (song === undefined) continue;
      if (this.written.has(position)) {
        if (present.has(song)) anchor = song;
        continue;
      }
      this.written.add(position);
      if (anchor) following.set(anchor, [...(following.get(anchor) ?? []), song]);
      else leading.push(song);
    }
    if (leading.length === 0 && following.size === 0) return songs;
    const firstOfOurs = songs.findIndex((song) => ours.has(song));
    const merged: Song[] = [];
    for (const [position, song] of songs.entries()) {
      if (position === firstOfOurs) merged.push(...leading);
      merged.push(song, ...(following.get(song) ?? []));
    }
    if (firstOfOurs < 0) merged.push(...leading);
    return merged;
  }
}
