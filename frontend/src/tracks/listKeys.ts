/** What a key pressed on a track list asks for; none for keys the list
 * leaves to others (Space belongs to the player). */
export type ListKeyAction =
  | { kind: "focus"; to: number; extend: boolean }
  | { kind: "move"; by: -1 | 1 }
  | { kind: "play" }
  | { kind: "selectAll" }
  | { kind: "remove" };

export interface ListKey {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

/** The action of a key on a list of `count` rows whose focus is at `focus`
 * (-1 before the first key). */
export function listKeyAction(event: ListKey, focus: number, count: number): ListKeyAction | undefined {
  if (count === 0) return undefined;
  const command = event.ctrlKey || event.metaKey;
  const last = count - 1;
  const from = Math.min(Math.max(focus, 0), last);
  switch (event.key) {
    case "ArrowUp":
    case "ArrowDown": {
      const by = event.key === "ArrowUp" ? -1 : 1;
      if (event.altKey) return { kind: "move", by };
      if (command) return undefined;
      // The first arrow shows where the focus is before moving it.
      const to = focus < 0 ? 0 : Math.min(Math.max(from + by, 0), last);
      return { kind: "focus", to, extend: event.shiftKey };
    }
    case "Home":
      return { kind: "focus", to: 0, extend: event.shiftKey };
    case "End":
      return { kind: "focus", to: last, extend: event.shiftKey };
    case "Enter":
      return focus >= 0 ? { kind: "play" } : undefined;
    case "a":
    case "A":
      return command && !event.altKey ? { kind: "selectAll" } : undefined;
    case "Delete":
      return { kind: "remove" };
    default:
      return undefined;
  }
}
