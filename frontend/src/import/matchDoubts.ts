import type { MatchDoubt } from "../store/library";
import type { ScoredCandidate, Track, TrackCandidates } from "../store/records";

/** A match whose length is further than this from the track's is in doubt. */
export const lengthTolerance = 10;
/** A runner-up that scores within this of the match puts it in doubt. */
export const closeSecondMargin = 5;

/** The best of the candidates other than the chosen one; the earlier wins a
 * tie, as in the scoring. */
function runnerUp(answer: TrackCandidates): ScoredCandidate | undefined {
  let best: ScoredCandidate | undefined;
  answer.candidates.forEach((candidate, position) => {
    if (position !== answer.chosen && (!best || candidate.score < best.score)) best = candidate;
  });
  return best;
}

/** Why the track's match may be the wrong recording; none when it is sound
 * or when nothing matched. */
export function matchDoubts(track: Track, answer: TrackCandidates): MatchDoubt[] {
  if (answer.chosen === null) return [];
  const chosen = answer.candidates[answer.chosen]!;
  const doubts: MatchDoubt[] = [];
  if (track.duration <= 0) doubts.push({ kind: "noLength" });
  else if (Math.abs(chosen.lengthDifference) > lengthTolerance) {
    doubts.push({ kind: "length", difference: chosen.lengthDifference });
  }
  const second = runnerUp(answer);
  if (second && second.score - chosen.score <= closeSecondMargin) {
    doubts.push({
      kind: "closeSecond",
      title: second.song.title,
      channel: second.song.artist,
      margin: second.score - chosen.score,
    });
  }
  return doubts;
}

/** "41 s longer", "12 s shorter", or "same length". */
export function lengthDifferenceText(difference: number): string {
  if (difference === 0) return "same length";
  return `${Math.abs(difference)} s ${difference > 0 ? "longer" : "shorter"}`;
}

/** A doubt in the words the section shows. */
export function doubtText(doubt: MatchDoubt): string {
  switch (doubt.kind) {
    case "length":
      return lengthDifferenceText(doubt.difference);
    case "noLength":
      return "no length on the export";
    case "closeSecond":
      return `a close second: ${doubt.title} (${doubt.channel})`;
  }
}

/** Why a candidate scored as it did, in words: its length against the
 * track's, the rendition words on which it disagrees, its channel. */
export function scoreReasons(candidate: ScoredCandidate, track: Track): string[] {
  const reasons = [track.duration > 0 ? lengthDifferenceText(candidate.lengthDifference) : "no length to compare"];
  if (candidate.variantWords.length > 0) {
    reasons.push(`${candidate.variantWords.map((word) => `“${word}”`).join(", ")} in one title only`);
  }
  if (candidate.channelBonus) reasons.push("artist's own channel");
  return reasons;
}
