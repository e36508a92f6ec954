import { appStore } from "../store/appStore";
import type { Song } from "../store/records";
import { selectionLabel } from "./selection";

/** Asks, then deletes the songs' audio files, all at once. */
export function deleteFromDisk(songs: readonly Song[], after?: () => void) {
  const { ask, removeDownload } = appStore.getState();
  ask({
    title: `Delete ${selectionLabel(songs)}?`,
    body: "The audio files will be removed from disk. You can download them again anytime.",
    action: "Delete",
    run: () => {
      for (const song of songs) void removeDownload(song.id);
      after?.();
    },
  });
}
