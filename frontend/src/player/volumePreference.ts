// The listener's volume, kept in the page's local storage as decimal text.

export const volumeKey = "volume";
export const defaultVolume = 0.8;

/** The stored level, or the default when there is none, it is not a level
 * from 0 to 1, or the storage cannot be read. */
export function storedVolume(storage: Storage | undefined = globalThis.localStorage): number {
  let text: string | null;
  try {
    text = storage?.getItem(volumeKey) ?? null;
  } catch {
    return defaultVolume;
  }
  if (text === null || text.trim() === "") return defaultVolume;
  const level = Number(text);
  return Number.isFinite(level) && level >= 0 && level <= 1 ? level : defaultVolume;
}

/** Stores the level; a storage that refuses only loses the preference. */
export function storeVolume(level: number, storage: Storage | undefined = globalThis.localStorage) {
  try {
    storage?.setItem(volumeKey, String(level));
  } catch {
    // The level still applies for this run.
  }
}
