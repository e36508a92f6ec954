// Copies of the small sets and maps of the store (downloads running, errors,
// imports), which a change copies whole.

/** The set or map without the given ids; the same one when it holds none of
 * them, so that what did not change does not look changed. */
export function without<T extends ReadonlySet<string> | ReadonlyMap<string, unknown>>(
  collection: T,
  ids: readonly string[],
): T {
  if (!ids.some((id) => collection.has(id))) return collection;
  const copy =
    collection instanceof Set ? new Set<string>(collection) : new Map(collection as ReadonlyMap<string, unknown>);
  for (const id of ids) copy.delete(id);
  return copy as unknown as T;
}

/** A copy of the set with the id added last (an id it holds keeps its place). */
export function withId(set: ReadonlySet<string>, id: string): ReadonlySet<string> {
  return new Set(set).add(id);
}

/** A copy of the map with the entry set (a new key goes last). */
export function withEntry<T>(map: ReadonlyMap<string, T>, id: string, value: T): ReadonlyMap<string, T> {
  return new Map(map).set(id, value);
}

export const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));
