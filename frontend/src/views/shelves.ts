import type { Song } from "../store/records";

export const recentlySavedCount = 14;

/** The newest downloads first, at most fourteen. */
export function recentlySaved(downloadedSongs: readonly Song[]): Song[] {
  return downloadedSongs.slice(-recentlySavedCount).reverse();
}
