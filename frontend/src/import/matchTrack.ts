import { Match } from "../store/backend";
import type { Song, Track } from "../store/records";
import { importCallBudget } from "./callBudget";
import { trackKey } from "./trackKey";

// Every answer of this page's life, pending or finished, by track key. Never
// cleared: a track shared by playlists, or imported again, is searched once,
// and a failure is not retried until the page loads again.
const matchCache = new Map<string, Promise<Song | null>>();

/** The track's song, or null when none matches or the search fails. Callers
 * asking for the same track at the same time share one call. */
export function matchTrack(track: Track): Promise<Song | null> {
  const key = trackKey(track);
  let answer = matchCache.get(key);
  if (!answer) {
    answer = importCallBudget(() => Match(track)).catch(() => null);
    matchCache.set(key, answer);
  }
  return answer;
}
