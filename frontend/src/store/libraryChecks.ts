// The playlists and songs of the library file are checked one by one as the
// file is read: a file damaged on disk, edited by hand or written by another
// build must not break the drawing of every start. What can't be used is
// left out and counted; everything else is kept as it was read, members
// this build does not know included, so that saving it back loses nothing
// that a newer build wrote.

import type { Playlist } from "./library";
import type { Song, Track } from "./records";

/** How many records the reading left out. */
export interface LeftOut {
  playlists: number;
  songs: number;
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const isText = (value: unknown): value is string => typeof value === "string";
const isLength = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value) && value >= 0;

/** A song the lists can draw and the player can play. */
export function isUsableSong(value: unknown): value is Song {
  return (
    isPlainObject(value) &&
    isText(value.id) &&
    value.id !== "" &&
    isText(value.title) &&
    isText(value.artist) &&
    isLength(value.duration) &&
    isText(value.image)
  );
}

function isUsableTrack(value: unknown): value is Track {
  return isPlainObject(value) && isText(value.title) && isText(value.artist) && isLength(value.duration);
}

/** The playlist with its unusable songs left out, or undefined when the
 * playlist itself can't be used. A missing list of songs is an empty one,
 * as a missing member of the document is. */
function checkedPlaylist(value: unknown, leftOut: LeftOut): Playlist | undefined {
  if (!isPlainObject(value) || !isText(value.id) || value.id === "" || !isText(value.name)) return undefined;
  const listed = value.songs ?? [];
  if (!Array.isArray(listed)) return undefined;
  const songs = listed.filter(isUsableSong);
  leftOut.songs += listed.length - songs.length;
  const playlist = { ...value, songs } as Playlist;
  // Tracks that found no song are only shown; a damaged list of them goes
  // without a word, and the playlist stays.
  if (playlist.notFound !== undefined) {
    if (Array.isArray(playlist.notFound)) playlist.notFound = playlist.notFound.filter(isUsableTrack);
    else delete playlist.notFound;
  }
  return playlist;
}

/** The usable playlists, in order. A second playlist with an id already
 * taken is left out: the sidebar and the views find playlists by id. */
export function checkedPlaylists(values: readonly unknown[], leftOut: LeftOut): Playlist[] {
  const playlists: Playlist[] = [];
  const ids = new Set<string>();
  for (const value of values) {
    const playlist = checkedPlaylist(value, leftOut);
    if (playlist === undefined || ids.has(playlist.id)) {
      leftOut.playlists += 1;
      continue;
    }
    ids.add(playlist.id);
    playlists.push(playlist);
  }
  return playlists;
}

/** The usable records of downloaded songs, each filed under its own id: the
 * record as read when all are usable, else a copy without the others. */
export function checkedKnown(record: Readonly<Record<string, unknown>>, leftOut: LeftOut): Record<string, Song> {
  const unusable = Object.keys(record).filter((id) => {
    const song = record[id];
    return !isUsableSong(song) || song.id !== id;
  });
  leftOut.songs += unusable.length;
  if (unusable.length === 0) return record as Record<string, Song>;
  // Without a prototype, an id such as "__proto__" stays an ordinary key.
  const known = Object.create(null) as Record<string, Song>;
  const left = new Set(unusable);
  for (const id of Object.keys(record)) if (!left.has(id)) known[id] = record[id] as Song;
  return known;
}

const counted = (count: number, one: string) => `${count} ${one}${count === 1 ? "" : "s"}`;

/** One notice for all that the reading left out; null when nothing was. */
export function leftOutNotice({ playlists, songs }: LeftOut): string | null {
  const parts = [
    ...(playlists > 0 ? [counted(playlists, "playlist")] : []),
    ...(songs > 0 ? [counted(songs, "song")] : []),
  ];
  if (parts.length === 0) return null;
  return `Couldn't read all of your library: left out ${parts.join(" and ")} that ${
    playlists + songs === 1 ? "was" : "were"
  } damaged`;
}
