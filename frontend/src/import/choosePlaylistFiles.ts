import { appStore } from "../store/appStore";
import { PickPlaylists, ReadPlaylist } from "../store/backend";
import type { ImportedPlaylist } from "../store/records";

/** Asks for playlist files, reads them all at once and opens the preview
 * with those that could be read. A cancelled dialog changes nothing. */
export async function choosePlaylistFiles(): Promise<void> {
  const { notify } = appStore.getState();
  let paths: string[];
  try {
    paths = (await PickPlaylists()) ?? [];
  } catch (reason) {
    notify(`Couldn't open file picker: ${String(reason)}`);
    return;
  }
  const answers = await Promise.allSettled(paths.map((path) => ReadPlaylist(path)));
  const read: ImportedPlaylist[] = [];
  for (const answer of answers) {
    // The banner holds one text, so the last failure stays visible.
    if (answer.status === "fulfilled") read.push(answer.value);
    else notify(`Couldn't read playlist: ${String(answer.reason)}`);
  }
  if (read.length > 0) appStore.getState().offerImport(read);
}
