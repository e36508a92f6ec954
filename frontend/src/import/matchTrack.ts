import { MatchCandidates } from "../store/backend";
import type { Track, TrackCandidates } from "../store/records";
import { importCallBudget } from "./callBudget";
import { trackKey } from "./trackKey";

// Every answer of this page's life, pending or finished, by track key. Never
// cleared: a track shared by playlists, or imported again, is searched once,
// and a failure is not retried by an import until the page loads again.
const matchCache = new Map<string, Promise<TrackCandidates | null>>();

/** The track's scored candidates and its match among them, or null when the
 * search fails. Callers asking for the same track at the same time share
 * one call. */
export function matchTrack(track: Track): Promise<TrackCandidates | null> {
  const key = trackKey(track);
  let answer = matchCache.get(key);
  if (!answer) {
    answer = importCallBudget(() => MatchCandidates(track)).catch(() => null);
    matchCache.set(key, answer);
  }
  return answer;
}

/** The candidates for a person choosing a version: the import's answer when
 * it offers some, else a new search (the service may answer now what it did
 * not then), whose failure rejects with its message. */
export async function versionsOf(track: Track): Promise<TrackCandidates> {
  const known = await matchCache.get(trackKey(track));
  if (known && known.candidates.length > 0) return known;
  const answer = MatchCandidates(track);
  matchCache.set(
    trackKey(track),
    answer.catch(() => null),
  );
  return answer;
}
