// Pure rules of shaping a library by hand: names and moves.

/** The name a playlist may take: the typed text without blanks at its ends,
 * or nothing when that leaves no name at all. */
export function playlistNameRule(typed: string): string | undefined {
  const name = typed.trim();
  return name === "" ? undefined : name;
}

/** The list with the items at `positions` taken out and put back together,
 * in their list order, starting at `to`, a position in the list without
 * them (clamped to its ends). Positions outside the list are ignored; the
 * same list comes back when nothing moves. */
export function movedItems<T>(items: readonly T[], positions: readonly number[], to: number): T[] {
  const chosen = new Set(positions.filter((position) => position >= 0 && position < items.length));
  if (chosen.size === 0) return [...items];
  const moving = items.filter((_, position) => chosen.has(position));
  const rest = items.filter((_, position) => !chosen.has(position));
  const at = Math.min(Math.max(to, 0), rest.length);
  return [...rest.slice(0, at), ...moving, ...rest.slice(at)];
}
