import { formatSize } from "../store/format";
import type { ImportedPlaylist, Song } from "../store/records";
import { trackKey } from "./trackKey";

/** About 130 kbps: the size estimate when the library can't measure its own. */
export const assumedBytesPerSecond = 16500;
/** Below this much downloaded music the library's own rate is not trusted. */
const measuredAbove = 600;

export interface PreviewTotals {
  /** Distinct tracks among the chosen playlists. */
  unique: number;
  /** Tracks of the chosen playlists, counting repeats. */
  total: number;
  /** Playtime of the distinct tracks. */
  seconds: number;
  /** Whether the size comes from the library's own average. */
  measured: boolean;
  estimatedBytes: number;
}

/**
 * @param librarySongs the known records of the downloaded songs
 * @param libraryBytes what those songs take on disk, 0 when unknown
 */
export function previewTotals(
  chosen: readonly ImportedPlaylist[],
  librarySongs: readonly Song[],
  libraryBytes: number,
): PreviewTotals {
  // Where a key repeats, the duration of its last occurrence counts.
  const durations = new Map<string, number>();
  let total = 0;
  for (const playlist of chosen) {
    total += playlist.tracks.length;
    for (const track of playlist.tracks) durations.set(trackKey(track), track.duration);
  }
  let seconds = 0;
  for (const duration of durations.values()) seconds += duration;
  const librarySeconds = librarySongs.reduce((sum, song) => sum + song.duration, 0);
  const measured = librarySeconds > measuredAbove && libraryBytes > 0;
  const bytesPerSecond = measured ? libraryBytes / librarySeconds : assumedBytesPerSecond;
  return { unique: durations.size, total, seconds, measured, estimatedBytes: seconds * bytesPerSecond };
}

/** "3h 5m" from an hour on, else "42m"; minutes rounded, halves upward. */
export function formatPlaytime(seconds: number): string {
  const minutes = Math.floor(seconds / 60 + 0.5);
  const hours = Math.floor(minutes / 60);
  return hours > 0 ? `${hours}h ${minutes % 60}m` : `${minutes}m`;
}

export const formatEstimate = (bytes: number) => `~${formatSize(bytes)}`;

export const sizeTooltip = (measured: boolean) =>
  measured ? "Based on your library's average bitrate" : "Assuming ~130 kbps audio";
