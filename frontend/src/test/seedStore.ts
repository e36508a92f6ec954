import { appStore, IdMap, IdSet, type ImportProgress, type Playlist } from "../store/appStore";
import type { Song } from "../store/records";

/** What a test can put into the store's per-song maps, in plain terms. */
export interface StoreSeed {
  playlists?: Playlist[];
  /** Songs on disk, in the order they were added; their records become known. */
  downloaded?: Song[];
  /** Known records of songs not on disk (rare: a record kept after a failure). */
  known?: Song[];
  /** Ids on disk without a known record (files left by an earlier run), after
   * those of `downloaded`. */
  unknownDownloads?: string[];
  downloading?: string[];
  errors?: Record<string, string>;
  importing?: Record<string, ImportProgress>;
}

/** Sets the store's maps from plain lists, whatever their representation. */
export function seedStore(seed: StoreSeed) {
  const songs = [...(seed.known ?? []), ...(seed.downloaded ?? [])];
  appStore.setState({
    ...(seed.playlists && { playlists: seed.playlists }),
    ...((seed.downloaded || seed.known) && { known: IdMap.of(songs.map((s) => [s.id, s])) }),
    ...((seed.downloaded || seed.unknownDownloads) && {
      downloaded: IdSet.of([...(seed.downloaded ?? []).map((s) => s.id), ...(seed.unknownDownloads ?? [])]),
    }),
    ...(seed.downloading && { downloading: new Set(seed.downloading) }),
    ...(seed.errors && { errors: new Map(Object.entries(seed.errors)) }),
    ...(seed.importing && { importing: new Map(Object.entries(seed.importing)) }),
  });
}
