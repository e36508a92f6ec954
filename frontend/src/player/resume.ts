// Picking up where the listener left off: the play order and the position
// are kept in the page's local storage beside the preferences, and read back
// at the next start. A song of the library is kept as its id alone (the
// library holds its record), any other song once as a whole record, however
// often the order holds it; the played part is bounded (playOrder's history
// limit), so the record grows with the list and no further.

import type { Song } from "../store/records";
import { emptyOrder, type PlayOrder } from "../store/playOrder";

export const orderKey = "playOrder";
export const positionKey = "playPosition";
const version = 1;

/** The kept form of the order: songs as places in one table, whose entries
 * are the ids of library songs or the records of other songs. */
interface OrderRecord {
  v: typeof version;
  songs: (Song | string)[];
  queue: number[];
  index: number;
  origins: number[];
  source: number[];
  sourceName: string;
}

interface PositionRecord {
  id: string;
  position: number;
}

export type ResumeOrder = Pick<PlayOrder, "queue" | "index" | "origins" | "source" | "sourceName">;

/** The library's record of a song, or undefined when it holds none. */
export type LibraryLookup = (id: string) => Song | undefined;

export function encodeOrder(order: ResumeOrder, inLibrary: LibraryLookup): string {
  const places = new Map<string, number>();
  const songs: (Song | string)[] = [];
  const place = (song: Song) => {
    const key = inLibrary(song.id) ? song.id : JSON.stringify(song);
    let at = places.get(key);
    if (at === undefined) {
      at = songs.push(inLibrary(song.id) ? song.id : song) - 1;
      places.set(key, at);
    }
    return at;
  };
  const queue = order.queue.map(place);
  const source = order.source.map(place);
  const record: OrderRecord = {
    v: version,
    songs,
    queue,
    index: order.index,
    origins: order.origins,
    source,
    sourceName: order.sourceName,
  };
  return JSON.stringify(record);
}

export const encodePosition = (id: string, position: number) =>
  JSON.stringify({ id, position } satisfies PositionRecord);

const isSong = (value: unknown): value is Song =>
  typeof value === "object" &&
  value !== null &&
  typeof (value as Song).id === "string" &&
  typeof (value as Song).title === "string" &&
  typeof (value as Song).artist === "string" &&
  typeof (value as Song).duration === "number" &&
  typeof (value as Song).image === "string";

const isPlaceList = (value: unknown, length: number): value is number[] =>
  Array.isArray(value) && value.every((n) => Number.isInteger(n) && n >= 0 && n < length);

/** The kept record, or undefined when it is missing, damaged or from a build
 * that kept another form: the player then simply starts empty. */
function parseOrder(text: string | null): OrderRecord | undefined {
  if (!text) return undefined;
  let value: Partial<OrderRecord>;
  try {
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  const songsFit = Array.isArray(value?.songs) && value.songs.every((s) => typeof s === "string" || isSong(s));
  if (value?.v !== version || !songsFit) return undefined;
  const length = value.songs!.length;
  if (!isPlaceList(value.queue, length) || !isPlaceList(value.source, length)) return undefined;
  const sourceLength = value.source.length;
  const originsFit =
    Array.isArray(value.origins) &&
    value.origins.length === value.queue.length &&
    value.origins.every((o) => Number.isInteger(o) && o >= -1 && o < sourceLength);
  if (!originsFit || !Number.isInteger(value.index) || value.index! < 0 || value.index! >= value.queue.length)
    return undefined;
  return value as OrderRecord;
}

/** The kept order with the songs deleted meanwhile left out, and where the
 * current song was. When the current song itself is gone, the next one that
 * remains is current, from its start. */
export function restoreOrder(
  orderText: string | null,
  positionText: string | null,
  library: LibraryLookup,
): { order: ResumeOrder; position: number } | undefined {
  const record = parseOrder(orderText);
  if (!record) return undefined;
  // A library song that is no longer in any playlist or on disk is gone.
  const found = record.songs.map((entry) => (typeof entry === "string" ? library(entry) : entry));
  const keep = found.map((song) => song !== undefined);

  const sourceKept = record.source.map((place) => keep[place]!);
  const newSourcePosition: number[] = [];
  const source: Song[] = [];
  record.source.forEach((place, p) => {
    newSourcePosition[p] = source.length;
    if (sourceKept[p]) source.push(found[place]!);
  });

  const queue: Song[] = [];
  const origins: number[] = [];
  let index = -1;
  record.queue.forEach((place, i) => {
    if (!keep[place]) return;
    if (i >= record.index && index < 0) index = queue.length;
    queue.push(found[place]!);
    const origin = record.origins[i]!;
    origins.push(origin < 0 ? origin : newSourcePosition[origin]!);
  });
  if (index < 0) index = queue.length - 1;
  if (index < 0) return undefined;

  const current = queue[index]!;
  const kept = parsePosition(positionText);
  const currentKept = keep[record.queue[record.index]!]!;
  const position = currentKept && kept?.id === current.id ? kept.position : 0;
  return { order: { ...emptyOrder, queue, index, origins, source, sourceName: record.sourceName }, position };
}

function parsePosition(text: string | null): PositionRecord | undefined {
  try {
    const value = JSON.parse(text ?? "null") as PositionRecord | null;
    return typeof value?.id === "string" && Number.isFinite(value.position) && value.position >= 0 ? value : undefined;
  } catch {
    return undefined;
  }
}
