import { appStore } from "../store/appStore";
import { Search } from "../store/backend";
import type { Track } from "../store/records";

/** The query a person would type to find a track by hand. */
export const trackQuery = (track: Track) => `${track.artist} ${track.title}`;

/** Opens the search view and searches for the track. */
export async function searchForTrack(track: Track): Promise<void> {
  const { setView, setSearch, notify } = appStore.getState();
  const query = trackQuery(track);
  setView({ kind: "search" });
  try {
    setSearch(query, await Search(query));
  } catch (reason) {
    notify(`Couldn't search: ${String(reason)}`);
  }
}
