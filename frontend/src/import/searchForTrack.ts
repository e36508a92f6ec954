import { appStore } from "../store/appStore";
import { Search } from "../store/backend";
import type { Track } from "../store/records";

/** The query a person would type to find a track by hand. */
export const trackQuery = (track: Track) => `${track.artist} ${track.title}`;

/** Searches for the track and shows the results in the search view, its
 * field holding the query. */
export async function searchForTrack(track: Track): Promise<void> {
  const { setView, setSearch, notify } = appStore.getState();
  const query = trackQuery(track);
  try {
    // The search view takes its field's text from the last search when it
    // opens, so it opens once the answer is in.
    setSearch(query, await Search(query));
    setView({ kind: "search" });
  } catch (reason) {
    notify(`Couldn't search: ${String(reason)}`);
  }
}
