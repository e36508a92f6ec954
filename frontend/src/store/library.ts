// The library document that the backend keeps on disk: the playlists and the
// records of downloaded songs, as one compact JSON object.

import { IdMap } from "./idCollections";
import { keptFor } from "./kept";
import { checkedKnown, checkedPlaylists, isPlainObject, type LeftOut } from "./libraryChecks";
import type { Song, Track } from "./records";
import { PiecedText, TextPiece } from "./piecedText";
import { sliceBreaks } from "./slices";

export interface Playlist {
  /** A random version-4 UUID. */
  id: string;
  name: string;
  songs: Song[];
  /** Tracks of an imported playlist that found no song; written after
   * `songs`, and only when present, so older builds still read the file. */
  notFound?: NotFoundTrack[];
  /** Songs of an imported playlist whose match is in doubt, with the track
   * each came from; optional like `notFound` and written after it. */
  doubtful?: DoubtfulMatch[];
}

/** A track that found no song. `follows` is the id of the song found for the
 * nearest earlier track of the export ("" when none was), which is where a
 * version picked later belongs; files of older builds have none. */
export type NotFoundTrack = Track & { follows?: string };

/** Why a match is in doubt: its length is more than 10 s off the track's,
 * the export gave no length, or another candidate scored within 5 points. */
export type MatchDoubt =
  | { kind: "length"; difference: number }
  | { kind: "noLength" }
  | { kind: "closeSecond"; title: string; channel: string; margin: number };

export interface DoubtfulMatch {
  /** The song in the playlist, as the import put it there. */
  song: Song;
  /** The row of the export it came from. */
  track: Track;
  doubts: MatchDoubt[];
}

/** Song records by song id, in the order in which they were added. */
export type SongMap = IdMap<Song>;

export interface Library {
  playlists: Playlist[];
  known: SongMap;
}

/** A library as read from its file, with what the reading left out. */
export interface LibraryReading extends Library {
  leftOut: LeftOut;
}

/** Reads the document's text; "" is an empty library. Missing or null members
 * count as empty. A document that is not JSON, is null, or whose members have
 * the wrong shape is refused, so that the file is never overwritten by a save
 * that would lose what it holds. Inside it, each playlist and song is
 * checked, and those that can't be used are left out and counted. */
export function parseLibrary(text: string): LibraryReading {
  const leftOut: LeftOut = { playlists: 0, songs: 0 };
  if (text === "") return { playlists: [], known: IdMap.of([]), leftOut };
  const document: unknown = JSON.parse(text);
  if (!isPlainObject(document)) throw new Error("the library is not an object");
  const playlists = document.playlists ?? [];
  const known = document.known ?? {};
  if (!Array.isArray(playlists)) throw new Error("the library's playlists are not a list");
  if (!isPlainObject(known)) throw new Error("the library's known songs are not an object");
  return {
    playlists: checkedPlaylists(playlists, leftOut),
    known: IdMap.ofRecord(checkedKnown(known, leftOut)),
    leftOut,
  };
}

// Records are never changed in place, so the text written for a record stays
// right for as long as the record lives; so does the text of a run of known
// songs (see IdMap.idRuns). A save after one change serialises only what
// changed and reuses the pieces kept for everything else.
const recordTexts = new WeakMap<object, string>();
const recordPieces = new WeakMap<object, TextPiece>();

const remembered = <T extends object>(record: T, serialise: (record: T) => string): string =>
  keptFor(recordTexts, record, () => serialise(record));

const rememberedPiece = <T extends object>(record: T, serialise: (record: T) => string): TextPiece =>
  keptFor(recordPieces, record, () => new TextPiece(serialise(record)));

/** JSON.stringify's text for any value, kept for records. A document written
 * by something else may hold anything where a record belongs, so the rules
 * of JSON.stringify apply throughout (undefined in a list becomes null). */
function valueJson(value: unknown): string {
  if (typeof value === "object" && value !== null) return remembered(value, (record) => JSON.stringify(record));
  return JSON.stringify(value) ?? "null";
}

function listJson(list: unknown): string | undefined {
  return Array.isArray(list) ? `[${list.map(valueJson).join(",")}]` : JSON.stringify(list);
}

const otherJson = (value: unknown) => (Array.isArray(value) ? listJson(value) : valueJson(value));

/** `"key":value`, or nothing when there is no value, as JSON.stringify
 * leaves such members out. */
function member<T>(key: string, value: T, json: (value: T) => string | undefined = JSON.stringify): string[] {
  const text = value === undefined ? undefined : json(value);
  return text === undefined ? [] : [`${JSON.stringify(key)}:${text}`];
}

const ownPlaylistMembers = new Set(["id", "name", "songs"]);

/** One playlist's members: its own three first, then every other member in
 * the order it has, also those that this build does not know, which a newer
 * build may have written (optional members only when present). */
function playlistJson(playlist: Playlist): string {
  const others = Object.entries(playlist).filter(([key]) => !ownPlaylistMembers.has(key));
  return `{${[
    ...member("id", playlist.id),
    ...member("name", playlist.name),
    ...member("songs", playlist.songs, listJson),
    ...others.flatMap(([key, value]) => member(key, value, otherJson)),
  ].join(",")}}`;
}

const playlistPiece = (playlist: Playlist) => rememberedPiece(playlist, playlistJson);

/** The known songs of a run of ids, as members of the document's `known`. */
function knownRunPiece(known: SongMap, run: readonly string[]): TextPiece {
  return rememberedPiece(run, () => run.map((id) => `${JSON.stringify(id)}:${valueJson(known.get(id))}`).join(","));
}

const documentStart = new TextPiece('{"playlists":[');
const playlistsEnd = new TextPiece('],"known":{');
const documentEnd = new TextPiece("}}");
const comma = new TextPiece(",");

function separated(pieces: readonly TextPiece[]): TextPiece[] {
  return pieces.flatMap((piece, i) => (i === 0 ? [piece] : [comma, piece]));
}

/** The library document, built in slices of a few milliseconds with `pause`
 * between them, so that the first save of a large library (nothing
 * remembered yet) never holds the page for long. Its pieces are those of
 * the playlists and of the runs of known songs, the same objects for as long
 * as those do not change. */
export async function libraryDocumentInSlices(
  { playlists, known }: Library,
  pause: () => Promise<void>,
): Promise<PiecedText> {
  const breakIfDue = sliceBreaks(pause);
  const inSlices = async <T>(items: Iterable<T>, piece: (item: T) => TextPiece): Promise<TextPiece[]> => {
    const pieces: TextPiece[] = [];
    for (const item of items) {
      pieces.push(piece(item));
      // Checked after every item: a playlist of thousands of songs is one
      // item, and the clock costs far less than any item.
      const due = breakIfDue();
      if (due) await due;
    }
    return pieces;
  };
  const playlistPieces = await inSlices(playlists, playlistPiece);
  const knownPieces = await inSlices(known.idRuns(), (run) => knownRunPiece(known, run));
  return new PiecedText([
    documentStart,
    ...separated(playlistPieces),
    playlistsEnd,
    ...separated(knownPieces),
    documentEnd,
  ]);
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
