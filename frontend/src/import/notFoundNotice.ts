import type { Track } from "../store/records";

/** At most this many names are spelled out in the notice. */
export const namesShown = 5;

export const notFoundText = (track: Track) => `${track.artist} – ${track.title}`;

/** "Imported, but couldn't find 7 tracks: A – x, …, E – y…"; null when every
 * track was found. */
export function notFoundNotice(texts: readonly string[]): string | null {
  if (texts.length === 0) return null;
  const count = `${texts.length} track${texts.length === 1 ? "" : "s"}`;
  const more = texts.length > namesShown ? "…" : "";
  return `Imported, but couldn't find ${count}: ${texts.slice(0, namesShown).join(", ")}${more}`;
}
