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
