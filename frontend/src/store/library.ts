// The library document that the backend keeps on disk: the playlists and the
// records of downloaded songs, as one compact JSON object.

import type { Song, Track } from "./records";

export interface Playlist {
  /** A random version-4 UUID. */
  id: string;
  name: string;
  songs: Song[];
  /** Tracks of an imported playlist that found no song; written after
   * `songs`, and only when present, so older builds still read the file. */
  notFound?: Track[];
}

/** Song records by song id. Ids never look like array indices (they are 11
 * characters long), so a plain object keeps its keys in insertion order. */
export type SongMap = Record<string, Song>;

export interface Library {
  playlists: Playlist[];
  known: SongMap;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Reads the document's text; "" is an empty library. Missing or null members
 * count as empty. A document that is not JSON, is null, or whose members have
 * the wrong shape is refused, so that the file is never overwritten by a save
 * that would lose what it holds. */
export function parseLibrary(text: string): Library {
  if (text === "") return { playlists: [], known: {} };
  const document: unknown = JSON.parse(text);
  if (!isPlainObject(document)) throw new Error("the library is not an object");
  const playlists = document.playlists ?? [];
  const known = document.known ?? {};
  if (!Array.isArray(playlists)) throw new Error("the library's playlists are not a list");
  if (!isPlainObject(known)) throw new Error("the library's known songs are not an object");
  return { playlists: playlists as Playlist[], known: known as SongMap };
}

export function libraryDocument({ playlists, known }: Library): string {
  return JSON.stringify({
    playlists: playlists.map(({ id, name, songs, notFound }) => (notFound ? { id, name, songs, notFound } : { id, name, songs })),
    known,
  });
}

/** A random version-4 UUID. Built from getRandomValues, which unlike
 * randomUUID is also there outside secure contexts. */
export function newPlaylistId(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6]! & 0x0f) | 0x40;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
  return [hex.slice(0, 8), hex.slice(8, 12), hex.slice(12, 16), hex.slice(16, 20), hex.slice(20)].join("-");
}
