/** A playable song, exactly as the backend returns it. */
export interface Song {
  id: string;
  title: string;
  artist: string;
  /** Length in whole seconds. */
  duration: number;
  /** Thumbnail address. */
  image: string;
}

/** One row of an imported playlist file. */
export interface Track {
  uri: string;
  title: string;
  artist: string;
  /** Length in whole seconds; 0 when the file gives none. */
  duration: number;
}

/** One search result for a track, with the parts of the score that ranked
 * it (lower is better). */
export interface ScoredCandidate {
  /** As the search gave it: the video's own title, its channel as artist. */
  song: Song;
  score: number;
  /** The candidate's length less the track's, in seconds; 0 when the track
   * has no length. */
  lengthDifference: number;
  /** Words of another rendition ("live", "remix"…) only one title has. */
  variantWords: string[];
  /** The video service's own channel of an artist, counted 5 closer. */
  channelBonus: boolean;
}

/** The candidates behind a track's match, in the search's order. */
export interface TrackCandidates {
  candidates: ScoredCandidate[];
  /** The position of the one `Match` picks; null when none is acceptable. */
  chosen: number | null;
  /** `Match`'s answer: the chosen video with the track's names. */
  match: Song | null;
}

export interface ImportedPlaylist {
  name: string;
  tracks: Track[];
}

/** The songs that a lower cache limit would remove, oldest first, and the
 * bytes they take. */
export interface TrimPlan {
  ids: string[];
  bytes: number;
}

export interface VersionInfo {
  current: string;
  /** "" when the update server could not be asked. */
  latest: string;
}
