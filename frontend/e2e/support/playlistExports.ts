// Spotify playlist exports for the import tests, and the fake yt-dlp's
// answers that match their tracks.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { videoId } from "./library";
import type { YtDlpRule } from "./mervo";

const number = (n: number) => String(n).padStart(3, "0");
export const trackTitle = (n: number) => `Title ${number(n)}`;
export const trackArtist = (n: number) => `Artist ${number(n)}`;
export const trackSeconds = 200;

/** Writes an export of the numbered tracks and gives its path. */
export function writeExport(folder: string, fileName: string, tracks: number[]): string {
  const rows = tracks.map(
    (n) => `spotify:track:${number(n)},${trackTitle(n)},${trackArtist(n)},${trackSeconds * 1000}`,
  );
  const path = join(folder, fileName);
  writeFileSync(path, ["Track URI,Track Name,Artist Name(s),Duration (ms)", ...rows, ""].join("\n"));
  return path;
}

/** The search that matching runs for track n. */
export const matchSearch = (n: number) => `ytsearch6:${trackArtist(n)} - ${trackTitle(n)}`;

/** One search answer per found track: a video with the same title and length. */
export function matchRules(found: number[], delay = 0): YtDlpRule[] {
  return found.map((n) => ({
    match: matchSearch(n),
    stdout: `${videoId(n)}\t${trackTitle(n)}\t${trackArtist(n)}\t${trackSeconds}\n`,
    ...(delay > 0 && { delay }),
  }));
}

/** Downloads succeed, writing a few bytes as the song's file. */
export const downloadRule = (delay = 0): YtDlpRule => ({
  match: "bestaudio",
  write_output: "audio",
  ...(delay > 0 && { delay }),
});
