import type { Song } from "../store/records";

export const recentlySavedCount = 14;

/** The newest downloads first, at most fourteen. */
export function recentlySaved(downloadedSongs: readonly Song[]): Song[] {
  return downloadedSongs.slice(-recentlySavedCount).reverse();
}

// The home view's shelf grid: four columns, the downloads shelf in the first
// two columns of the first two rows, the playlists filling the rest in
// order, as a dense grid flow would place them. Placing each shelf by
// number lets the view draw only the rows in view.

/** Playlists beside the downloads shelf in each of the first two rows. */
const besideDownloads = 2;
const columns = 4;

/** The index of the first playlist in a grid row (rows from 1). */
function firstPlaylistInRow(row: number): number {
  if (row <= 2) return (row - 1) * besideDownloads;
  return 2 * besideDownloads + (row - 3) * columns;
}

/** The grid area (row / column, both from 1) of the n-th playlist's shelf. */
export function playlistShelfArea(n: number): string {
  if (n < 2 * besideDownloads) {
    return `${1 + Math.floor(n / besideDownloads)} / ${columns - besideDownloads + 1 + (n % besideDownloads)}`;
  }
  const rest = n - 2 * besideDownloads;
  return `${3 + Math.floor(rest / columns)} / ${1 + (rest % columns)}`;
}

/** The grid area of the downloads shelf: two rows and two columns at the start. */
export const downloadsShelfArea = "1 / 1 / span 2 / span 2";

/** Grid rows for the shelves of this many playlists; the downloads shelf
 * alone takes two. */
export function shelfRowCount(playlists: number): number {
  return 2 + Math.ceil(Math.max(0, playlists - 2 * besideDownloads) / columns);
}

/** The playlists (start inclusive, end exclusive) whose shelves stand in the
 * grid rows first to last (from 1, inclusive). */
export function playlistsInRows(first: number, last: number, count: number): [number, number] {
  return [Math.min(count, firstPlaylistInRow(first)), Math.min(count, firstPlaylistInRow(last + 1))];
}
