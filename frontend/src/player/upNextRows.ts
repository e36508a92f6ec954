// The rows of Up next: the played songs and the current one, then the songs
// a person queued and the rest of the list, each part under its heading.

import type { Song } from "../store/records";
import { queuedCount, type PlayOrder } from "../store/playOrder";

export type UpNextRow =
  | { kind: "heading"; part: "queued" | "list"; text: string }
  | { kind: "entry"; song: Song; position: number; part: "played" | "current" | "queued" | "list" };

/** The rows in the order they are shown. */
export function upNextRows(order: Pick<PlayOrder, "queue" | "index" | "origins" | "sourceName">): UpNextRow[] {
  const { queue, index, sourceName } = order;
  const queuedEnd = index + 1 + queuedCount(order);
  const rows: UpNextRow[] = [];
  queue.forEach((song, position) => {
    if (position === index + 1 && queuedEnd > index + 1)
      rows.push({ kind: "heading", part: "queued", text: "Next in queue" });
    if (position === queuedEnd) rows.push({ kind: "heading", part: "list", text: listHeading(sourceName) });
    const part =
      position < index ? "played" : position === index ? "current" : position < queuedEnd ? "queued" : "list";
    rows.push({ kind: "entry", song, position, part });
  });
  return rows;
}

function listHeading(name: string): string {
  return name ? `Next from: ${name}` : "Next from the list";
}

/** Where Alt+↑/↓ moves an entry: one place within its own part. */
export function movedPosition(rows: readonly UpNextRow[], position: number, by: -1 | 1): number | undefined {
  const at = rows.findIndex((row) => row.kind === "entry" && row.position === position);
  const row = rows[at];
  const neighbour = rows[at + by];
  if (row?.kind !== "entry" || neighbour?.kind !== "entry" || neighbour.part !== row.part) return undefined;
  if (row.part !== "queued" && row.part !== "list") return undefined;
  return neighbour.position;
}
