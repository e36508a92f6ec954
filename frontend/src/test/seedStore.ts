import { appStore, type ImportProgress, type Playlist } from "../store/appStore";
import type { Song } from "../store/records";

/** What a test can put into the store's per-song maps, in plain terms. */
export interface StoreSeed {
  playlists?: Playlist[];
  /** Songs on disk, in the order they were added; their records become known. */
  downloaded?: Song[];
  /** Known records of songs not on disk (rare: a record kept after a failure). */
  known?: Song[];
  downloading?: string[];
  errors?: Record<string, string>;
  importing?: Record<string, ImportProgress>;
}

/** Sets the store's maps from plain lists, whatever their representation. */
export function seedStore(seed: StoreSeed) {
  const ids = (list: string[]) => Object.fromEntries(list.map((id) => [id, true as const]));
  const songs = [...(seed.known ?? []), ...(seed.downloaded ?? [])];
  appStore.setState({
    ...(seed.playlists && { playlists: seed.playlists }),
    ...((seed.downloaded || seed.known) && { known: Object.fromEntries(songs.map((s) => [s.id, s])) }),
    ...(seed.downloaded && { downloaded: ids(seed.downloaded.map((s) => s.id)) }),
    ...(seed.downloading && { downloading: ids(seed.downloading) }),
    ...(seed.errors && { errors: { ...seed.errors } }),
    ...(seed.importing && { importing: { ...seed.importing } }),
  });
}
