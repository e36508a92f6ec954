import type { Song } from "../store/records";

/** How a question names the songs it acts on: one song by its title, more by
 * their number. */
export function selectionLabel(songs: readonly Song[]): string {
  return songs.length === 1 ? `"${songs[0]!.title}"` : `${songs.length} songs`;
}

/** What removing songs from a playlist leaves, in the question's words: the
 * downloaded ones stay on disk, and songs never downloaded have nothing
 * there to keep. */
export function removalNote(count: number, downloaded: number): string {
  if (downloaded === 0) return `You can add ${count === 1 ? "it" : "them"} again from search.`;
  if (downloaded === count) return count === 1 ? "It'll stay in your downloads." : "They'll stay in your downloads.";
  return downloaded === 1
    ? "The downloaded one stays in your downloads."
    : `The ${downloaded} downloaded ones stay in your downloads.`;
}

/** The rows whose id is selected, in row order. */
export function selectedSongs(songs: readonly Song[], selected: ReadonlySet<string>): Song[] {
  return selected.size === 0 ? [] : songs.filter((song) => selected.has(song.id));
}

/** All rows count as selected when there are rows and every one of them is. */
export function allSelected(songs: readonly Song[], selected: ReadonlySet<string>): boolean {
  return songs.length > 0 && selected.size > 0 && songs.every((song) => selected.has(song.id));
}

/** "Select all": clears a full selection, otherwise selects every row. */
export function toggleAll(songs: readonly Song[], selected: ReadonlySet<string>): Set<string> {
  return allSelected(songs, selected) ? new Set() : new Set(songs.map((song) => song.id));
}

export function toggleOne(selected: ReadonlySet<string>, id: string): Set<string> {
  const next = new Set(selected);
  if (!next.delete(id)) next.add(id);
  return next;
}

/** The selection with where a range starts from: the row last clicked (or
 * moved to with the keys) without Shift. */
export interface ListSelection {
  selected: ReadonlySet<string>;
  anchor?: number;
}

export interface ClickModifiers {
  /** Shift: the range from the anchor to this row. */
  range: boolean;
  /** Ctrl (⌘ on a Mac): this row alone is toggled. */
  toggle: boolean;
}

/** The ids of the rows from one position to another, both included, in
 * either direction. */
export function rangeIds(songs: readonly Song[], from: number, to: number): string[] {
  const [first, last] = from <= to ? [from, to] : [to, from];
  return songs.slice(Math.max(first, 0), last + 1).map((song) => song.id);
}

/** A row clicked as in a desktop list: Shift selects the range from the
 * anchor (added to the selection with Ctrl), Ctrl toggles the row, and a
 * plain click toggles it while anything is selected and does nothing to the
 * selection otherwise (a double-click plays). */
export function clickedSelection(
  songs: readonly Song[],
  { selected, anchor }: ListSelection,
  position: number,
  { range, toggle }: ClickModifiers,
): ListSelection {
  const id = songs[position]?.id;
  if (id === undefined) return { selected, anchor };
  if (range) {
    const ids = rangeIds(songs, anchor ?? position, position);
    const base = toggle ? selected : new Set<string>();
    return { selected: new Set([...base, ...ids]), anchor: anchor ?? position };
  }
  if (toggle || selected.size > 0) return { selected: toggleOne(selected, id), anchor: position };
  return { selected, anchor: position };
}

/** Shift with an arrow key: the range from the anchor to the row moved to. */
export function extendedSelection(
  songs: readonly Song[],
  { anchor }: ListSelection,
  from: number,
  to: number,
): ListSelection {
  const start = anchor ?? from;
  return { selected: new Set(rangeIds(songs, start, to)), anchor: start };
}
