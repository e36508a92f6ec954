import { appStore, importProgress } from "../store/appStore";
import type { ImportedPlaylist, Song, Track } from "../store/records";
import { importCallBudget } from "./callBudget";
import { flushSchedule } from "./flushSchedule";
import { matchTrack } from "./matchTrack";
import { notFoundNotice, notFoundText } from "./notFoundNotice";
import { setPlaylistNotFound } from "./notFoundTracks";
import { runLimited } from "./runLimited";

/** Backend jobs of one import in flight at once: matching and, in download
 * mode, the download of the matched song share these slots. */
export const importConcurrency = 8;
/** A playlist's songs reach the store at most this often while it fills. */
export const flushDelay = 600;

type Job = () => Promise<void>;

interface PlaylistImport {
  jobs: Job[];
  finish: () => void;
}

/** Creates the playlist at once, empty, and prepares one job per track and
 * the step that completes it. */
function startPlaylist(playlist: ImportedPlaylist, download: boolean, notFoundTexts: string[]): PlaylistImport {
  const { createPlaylist, setPlaylistSongs, setImportProgress } = appStore.getState();
  const id = createPlaylist(playlist.name);
  const total = playlist.tracks.length;
  const matched: (Song | undefined)[] = [];
  const missed: (Track | undefined)[] = [];
  const writer = flushSchedule(() => setPlaylistSongs(id, matched.filter((song) => song !== undefined)), flushDelay);
  setImportProgress(id, total, 0);

  const countDone = () => {
    const done = importProgress(appStore.getState(), id)?.done ?? 0;
    setImportProgress(id, total, done + 1);
  };
  const jobs = playlist.tracks.map((track, position) => async () => {
    const song = await matchTrack(track);
    if (song) {
      matched[position] = song;
      writer.schedule();
      if (download) await importCallBudget(() => appStore.getState().download(song, true));
    } else {
      missed[position] = track;
      notFoundTexts.push(notFoundText(track));
    }
    countDone();
  });
  const finish = () => {
    writer.flushNow();
    setImportProgress(id);
    setPlaylistNotFound(id, missed.filter((track) => track !== undefined));
  };
  return { jobs, finish };
}

/** Creates one playlist per chosen file and fills it with matched songs,
 * showing progress; in download mode every matched song is downloaded as
 * part of the import. Tracks that find no song are named in one notice. */
export async function importPlaylists(playlists: readonly ImportedPlaylist[]): Promise<void> {
  // The mode at the start holds for the whole import.
  const { notify, mode } = appStore.getState();
  const notFoundTexts: string[] = [];
  const started = playlists.map((playlist) => startPlaylist(playlist, mode === "download", notFoundTexts));
  await runLimited(
    started.flatMap((playlist) => playlist.jobs),
    importConcurrency,
  );
  for (const playlist of started) playlist.finish();
  const notice = notFoundNotice(notFoundTexts);
  if (notice) notify(notice);
}
