// Preferences live in the page's local storage as text. Storage can be
// missing or throw (private modes, full disks); every failure falls back to
// the default on reading and is ignored on writing.

import type { Repeat } from "./playOrder";

export type PlayMode = "stream" | "download";

export interface CacheLimitChoice {
  label: string;
  bytes: number;
}

const gibibyte = 1024 ** 3;

/** The limits offered in the settings, in their order. 0 means no limit. */
export const cacheLimitChoices: readonly CacheLimitChoice[] = [
  { label: "1 GB", bytes: gibibyte },
  { label: "2 GB", bytes: 2 * gibibyte },
  { label: "5 GB", bytes: 5 * gibibyte },
  { label: "10 GB", bytes: 10 * gibibyte },
  { label: "No limit", bytes: 0 },
];

export const defaultCacheLimit = 2 * gibibyte;

export function loadPreference(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function savePreference(key: string, text: string) {
  try {
    window.localStorage.setItem(key, text);
  } catch {
    // A preference that cannot be kept only lasts for this page life.
  }
}

export function storedPlayMode(): PlayMode {
  return loadPreference("playMode") === "download" ? "download" : "stream";
}

/** Only the exact decimal text of an offered choice is accepted, so a hand
 * edited or stale value cannot set an odd limit. */
export function storedCacheLimit(): number {
  const text = loadPreference("cacheLimit");
  const choice = cacheLimitChoices.find((c) => String(c.bytes) === text);
  return choice ? choice.bytes : defaultCacheLimit;
}

export function storedShuffle(): boolean {
  return loadPreference("shuffle") === "true";
}

export function storedRepeat(): Repeat {
  const text = loadPreference("repeat");
  return text === "all" || text === "one" ? text : "off";
}
