// Library documents for the tests, in the form the page saves: compact JSON
// with `playlists` then `known`, playlists as id, name, songs.
import { randomUUID } from "node:crypto";

export interface Song {
  id: string;
  title: string;
  artist: string;
  duration: number;
  image: string;
}

export interface Playlist {
  id: string;
  name: string;
  songs: Song[];
}

/** The n-th made-up video id: 11 characters like the real ones. */
export function videoId(n: number): string {
  return `v${String(n).padStart(10, "0")}`;
}

export function song(n: number, thumbnailBase: string): Song {
  const id = videoId(n);
  return {
    id,
    title: `Song number ${n}`,
    artist: `Artist ${n % 97}`,
    duration: 120 + (n % 240),
    image: `${thumbnailBase}/vi/${id}/hqdefault.jpg`,
  };
}

export function playlist(name: string, songs: Song[]): Playlist {
  return { id: randomUUID(), name, songs };
}

export function libraryText(playlists: Playlist[], known: Song[] = []): string {
  return JSON.stringify({ playlists, known: Object.fromEntries(known.map((s) => [s.id, s])) });
}
