// The order songs play in: the list a person started from, the songs they
// queued of their own, shuffle and repeat. Pure: each change takes an order
// and gives the next one, so every rule is checked with a table.
//
// `queue` holds the songs in the order they play: what was played, the
// current song at `index`, then what comes. `origins` runs beside it and
// says where each entry came from: its position in `source`, or `queuedEntry`
// for a song a person queued. The queued songs wait as one run right after
// the current song, so they play before the rest of the list; Previous walks
// back through the entries before `index`, which are what actually played.

import type { Song } from "./records";

export type Repeat = "off" | "all" | "one";

export const queuedEntry = -1;

export interface PlayOrder {
  queue: Song[];
  index: number;
  origins: number[];
  /** The list playback started from, in its own order. */
  source: Song[];
  sourceName: string;
  shuffle: boolean;
  repeat: Repeat;
  /** Counts up whenever an entry becomes current, so that the same song
   * stepped to again (a list that holds it twice) starts anew. */
  turn: number;
}

export type Random = () => number;

/** At most this many played songs are kept for Previous; a list on repeat
 * would otherwise grow the queue without end. */
export const historyLimit = 500;

export const emptyOrder: PlayOrder = {
  queue: [],
  index: -1,
  origins: [],
  source: [],
  sourceName: "",
  shuffle: false,
  repeat: "off",
  turn: 0,
};

const range = (from: number, to: number) => Array.from({ length: Math.max(0, to - from) }, (_, i) => from + i);

/** A fresh random order of the given items (Fisher–Yates). */
export function shuffled<T>(items: readonly T[], random: Random): T[] {
  const copy = [...items];
  for (let i = copy.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [copy[i], copy[j]] = [copy[j]!, copy[i]!];
  }
  return copy;
}

/** How many queued songs wait right after the current one. */
export function queuedCount({ origins, index }: Pick<PlayOrder, "origins" | "index">): number {
  let count = 0;
  while (origins[index + 1 + count] === queuedEntry) count++;
  return count;
}

/** The position in the list of the latest list song at or before the
 * current entry: where the list's own order picks up again. */
function sourcePosition({ origins, index }: PlayOrder): number {
  for (let i = index; i >= 0; i--) if (origins[i]! >= 0) return origins[i]!;
  return -1;
}

function withUpcoming(order: PlayOrder, upcoming: { songs: Song[]; origins: number[] }): PlayOrder {
  return {
    ...order,
    queue: [...order.queue.slice(0, order.index + 1), ...upcoming.songs],
    origins: [...order.origins.slice(0, order.index + 1), ...upcoming.origins],
  };
}

/** The entries after the current one, split into the queued run and the
 * rest of the list. */
function upcomingParts(order: PlayOrder) {
  const start = order.index + 1;
  const end = start + queuedCount(order);
  return {
    queued: { songs: order.queue.slice(start, end), origins: order.origins.slice(start, end) },
    list: { songs: order.queue.slice(end), origins: order.origins.slice(end) },
  };
}

/** The list's entries at the given positions. */
function listEntries(source: readonly Song[], positions: number[]) {
  return { songs: positions.map((p) => source[p]!), origins: positions };
}

/** What plays after the queued songs: the list from its position on, or,
 * shuffled, every other song of the list in a fresh order. */
function listPart(order: PlayOrder, random: Random, position = sourcePosition(order)) {
  const positions = order.shuffle
    ? shuffled(
        range(0, order.source.length).filter((p) => p !== position),
        random,
      )
    : range(position + 1, order.source.length);
  return listEntries(order.source, positions);
}

const joined = (a: { songs: Song[]; origins: number[] }, b: { songs: Song[]; origins: number[] }) => ({
  songs: [...a.songs, ...b.songs],
  origins: [...a.origins, ...b.origins],
});

/** Keeps the played part within `historyLimit`. */
function trimHistory(order: PlayOrder): PlayOrder {
  const excess = order.index - historyLimit;
  if (excess <= 0) return order;
  return {
    ...order,
    queue: order.queue.slice(excess),
    origins: order.origins.slice(excess),
    index: order.index - excess,
  };
}

/** Starts a list at one of its songs; the songs queued before stay queued. */
export function playList(order: PlayOrder, songs: Song[], start: number, name: string, random: Random): PlayOrder {
  const current = order.queue[order.index];
  const queued = upcomingParts(order).queued;
  // In the list's order the songs before the chosen one count as played, so
  // that Previous goes to the song above it; shuffled, nothing has played.
  const played = order.shuffle ? [start] : range(0, start + 1);
  const started: PlayOrder = {
    ...order,
    queue: played.map((p) => songs[p]!),
    origins: played,
    index: played.length - 1,
    source: songs,
    sourceName: name,
    // Starting again at the song that plays leaves it playing.
    turn: current?.id === songs[start]?.id ? order.turn : order.turn + 1,
  };
  return withUpcoming(started, joined(queued, listPart(started, random)));
}

/** With nothing playing, queued songs play at once, with no list after them. */
function playQueuedOnly(order: PlayOrder, songs: Song[]): PlayOrder {
  if (songs.length === 0) return order;
  const origins = songs.map(() => queuedEntry);
  return { ...order, queue: songs, origins, index: 0, source: [], sourceName: "", turn: order.turn + 1 };
}

/** "Play next": the songs go right after the current one, before every
 * other queued song. */
export function playNext(order: PlayOrder, songs: Song[]): PlayOrder {
  if (order.index < 0) return playQueuedOnly(order, songs);
  const parts = upcomingParts(order);
  return withUpcoming(
    order,
    joined({ songs, origins: songs.map(() => queuedEntry) }, joined(parts.queued, parts.list)),
  );
}

/** "Add to queue": the songs go after the other queued songs, before the
 * rest of the list. */
export function addToQueue(order: PlayOrder, songs: Song[]): PlayOrder {
  if (order.index < 0) return playQueuedOnly(order, songs);
  const parts = upcomingParts(order);
  const queued = joined(parts.queued, { songs, origins: songs.map(() => queuedEntry) });
  return withUpcoming(order, joined(queued, parts.list));
}

/** Whether Next has somewhere to go: a song after this one, or the list
 * again from its start when it repeats. */
export function canStepForward(order: PlayOrder): boolean {
  return (
    order.index < order.queue.length - 1 || (order.repeat === "all" && order.source.length > 0 && order.index >= 0)
  );
}

/** With repeat all at the last entry, the list's next round is added. */
function withNextRound(order: PlayOrder, random: Random): PlayOrder {
  if (order.index < order.queue.length - 1 || order.repeat !== "all" || order.source.length === 0) return order;
  const positions = range(0, order.source.length);
  const round = listEntries(order.source, order.shuffle ? shuffled(positions, random) : positions);
  return { ...order, queue: [...order.queue, ...round.songs], origins: [...order.origins, ...round.origins] };
}

/** Moves by the offset when there is an entry there (after adding the next
 * round on repeat all); otherwise the order stays as it is. */
export function step(order: PlayOrder, offset: number, random: Random): PlayOrder {
  const extended = offset > 0 ? withNextRound(order, random) : order;
  const index = order.index + offset;
  if (index < 0 || index >= extended.queue.length) return order;
  return trimHistory({ ...extended, index, turn: order.turn + 1 });
}

/** The song a step would make current, without making the step. The next
 * round of a repeated list starts with its first song, or, shuffled, with
 * an unknown one. */
export function songAfterStep(order: PlayOrder, offset: number): Song | undefined {
  const index = order.index + offset;
  if (order.index < 0 || index < 0) return undefined;
  if (index < order.queue.length) return order.queue[index];
  if (offset === 1 && order.repeat === "all" && !order.shuffle) return order.source[0];
  return undefined;
}

/** Shuffle on: the rest of the list in a fresh order, the current song and
 * the queued songs kept. Off: the list's own order from the current song. */
export function setShuffle(order: PlayOrder, shuffle: boolean, random: Random): PlayOrder {
  if (order.shuffle === shuffle) return order;
  const changed = { ...order, shuffle };
  if (order.index < 0) return changed;
  return withUpcoming(changed, joined(upcomingParts(order).queued, listPart(changed, random)));
}

export function setRepeat(order: PlayOrder, repeat: Repeat): PlayOrder {
  return { ...order, repeat };
}

/** Off → all → one → off. */
export function nextRepeat(repeat: Repeat): Repeat {
  return repeat === "off" ? "all" : repeat === "all" ? "one" : "off";
}

/** Takes an upcoming entry out. */
export function removeEntry(order: PlayOrder, position: number): PlayOrder {
  if (position <= order.index || position >= order.queue.length) return order;
  return {
    ...order,
    queue: order.queue.filter((_, i) => i !== position),
    origins: order.origins.filter((_, i) => i !== position),
  };
}

/** Which part an upcoming entry is in: the same move may not carry a song
 * across from the queued ones to the list or back. */
function partOf(order: PlayOrder, position: number): "queued" | "list" | undefined {
  if (position <= order.index || position >= order.queue.length) return undefined;
  return position <= order.index + queuedCount(order) ? "queued" : "list";
}

/** Moves an upcoming entry to another place within its own part. */
export function moveEntry(order: PlayOrder, from: number, to: number): PlayOrder {
  const part = partOf(order, from);
  if (from === to || !part || partOf(order, to) !== part) return order;
  const move = <T>(items: T[]) => {
    const copy = [...items];
    copy.splice(to, 0, ...copy.splice(from, 1));
    return copy;
  };
  return { ...order, queue: move(order.queue), origins: move(order.origins) };
}

/** Empties the queued part. */
export function clearQueued(order: PlayOrder): PlayOrder {
  return withUpcoming(order, upcomingParts(order).list);
}

/** Plays the entry at the position. Forward, the songs skipped in the
 * entry's own part go, and queued songs skipped for a list song still come
 * after it; back, the played entries are walked back through. */
export function jumpTo(order: PlayOrder, position: number): PlayOrder {
  if (position === order.index || position < 0 || position >= order.queue.length) return order;
  if (position < order.index) return { ...order, index: position, turn: order.turn + 1 };
  const target = { songs: [order.queue[position]!], origins: [order.origins[position]!] };
  const parts = upcomingParts(order);
  const queuedEnd = order.index + 1 + parts.queued.songs.length;
  const after = { songs: order.queue.slice(position + 1), origins: order.origins.slice(position + 1) };
  const keptQueued = position < queuedEnd ? { songs: [], origins: [] } : parts.queued;
  const jumped = withUpcoming(order, joined(target, joined(keptQueued, after)));
  return trimHistory({ ...jumped, index: order.index + 1, turn: order.turn + 1 });
}

/** What a song's end does: on repeat one it plays again, otherwise the
 * order moves on. */
export function endedAction(repeat: Repeat): "replay" | "next" {
  return repeat === "one" ? "replay" : "next";
}

/** What playing a row queues: with an up-next list, the row's song followed
 * by that list without it; otherwise the list itself from the row on. */
export function queueFor(
  songs: readonly Song[],
  position: number,
  upNext?: readonly Song[],
): { queue: Song[]; index: number } {
  if (!upNext) return { queue: [...songs], index: position };
  const song = songs[position]!;
  return { queue: [song, ...upNext.filter((other) => other.id !== song.id)], index: 0 };
}
