import { appStore, importProgress } from "../store/appStore";
import type { DoubtfulMatch, NotFoundTrack } from "../store/library";
import type { ImportedPlaylist, Track } from "../store/records";
import { importCallBudget } from "./callBudget";
import { flushSchedule } from "./flushSchedule";
import { ImportPlacement } from "./importPlacement";
import { matchDoubts } from "./matchDoubts";
import { matchTrack } from "./matchTrack";
import { notFoundNotice, notFoundText } from "./notFoundNotice";
import { setImportReview } from "./importReview";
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

/** What became of each track, by its place in the export. */
type Outcome = { found: DoubtfulMatch } | { missed: Track };

/** The tracks that found no song, each with the song found for the nearest
 * earlier track, and the matches in doubt. */
function review(outcomes: readonly (Outcome | undefined)[]) {
  const notFound: NotFoundTrack[] = [];
  const doubtful: DoubtfulMatch[] = [];
  let follows = "";
  for (const outcome of outcomes) {
    if (outcome === undefined) continue;
    if ("missed" in outcome) {
      notFound.push({ ...outcome.missed, follows });
      continue;
    }
    follows = outcome.found.song.id;
    if (outcome.found.doubts.length > 0) doubtful.push(outcome.found);
  }
  return { notFound, doubtful };
}

/** Creates the playlist at once, empty, and prepares one job per track and
 * the step that completes it. */
function startPlaylist(playlist: ImportedPlaylist, download: boolean, notFoundTexts: string[]): PlaylistImport {
  const { createPlaylist, setImportProgress } = appStore.getState();
  const id = createPlaylist(playlist.name);
  const total = playlist.tracks.length;
  const outcomes: (Outcome | undefined)[] = [];
  const placement = new ImportPlacement();
  // A person may add, remove or reorder songs while the import runs; each
  // write merges the new songs into the playlist as it stands.
  const writer = flushSchedule(() => {
    const songs = appStore.getState().playlists.find((p) => p.id === id)?.songs;
    if (songs) appStore.getState().setPlaylistSongs(id, [...placement.mergedInto(songs)]);
  }, flushDelay);
  setImportProgress(id, total, 0);

  const countDone = () => {
    const done = importProgress(appStore.getState(), id)?.done ?? 0;
    setImportProgress(id, total, done + 1);
  };
  const jobs = playlist.tracks.map((track, position) => async () => {
    const answer = await matchTrack(track);
    if (answer?.match) {
      // A record of its own for each place (see ImportPlacement).
      const song = { ...answer.match };
      outcomes[position] = { found: { song, track, doubts: matchDoubts(track, answer) } };
      placement.arrive(position, song);
      writer.schedule();
      if (download) await importCallBudget(() => appStore.getState().download(song, true));
    } else {
      outcomes[position] = { missed: track };
      notFoundTexts.push(notFoundText(track));
    }
    countDone();
  });
  const finish = () => {
    writer.flushNow();
    setImportProgress(id);
    setImportReview(id, review(outcomes));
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
