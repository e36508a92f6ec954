import type { Song } from "../store/records";

/** What a drag carries, on the dragged element's data. */
export type DragSubject =
  | { kind: "songs"; songs: readonly Song[]; listId: string; positions: readonly number[] }
  | { kind: "playlist"; playlistId: string; position: number };

export type SongsDrag = Extract<DragSubject, { kind: "songs" }>;

/** What a drop lands on, on the target's data: a row of a track list, or a
 * playlist in the sidebar. */
export type DropTarget =
  { kind: "row"; listId: string; position: number } | { kind: "playlist"; playlistId: string; position: number };

/** Where moving rows go in the list without them: onto a row below the
 * dragged one they land after it, onto one above, before it. */
export function dropPosition(positions: readonly number[], dragged: number, over: number): number {
  const moving = new Set(positions);
  const before = [...moving].filter((position) => position < over).length;
  const restIndex = over - before;
  return dragged < over ? restIndex + 1 : restIndex;
}

/** The notice after songs were dropped on a playlist. */
export function addedNotice(added: number, offered: number, playlistName: string): string {
  if (added === 0)
    return offered === 1 ? `Already in "${playlistName}"` : `All ${offered} songs are already in "${playlistName}"`;
  return `Added ${added} ${added === 1 ? "song" : "songs"} to "${playlistName}"`;
}
