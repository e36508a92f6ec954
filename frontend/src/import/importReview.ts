// What an import leaves to check on a playlist (the tracks that found no
// song, the matches in doubt) and the changes a person makes from there.

import { appStore } from "../store/appStore";
import type { DoubtfulMatch, NotFoundTrack, Playlist } from "../store/library";
import type { Song, Track } from "../store/records";
import { insertedAfter, placeOf, replacedAt } from "./playlistPlaces";

export interface ImportReview {
  notFound: NotFoundTrack[];
  doubtful: DoubtfulMatch[];
}

/** A person choosing a version of a track for a playlist. */
export interface VersionRequest {
  playlistId: string;
  /** What is searched for, and what the candidates are measured against. */
  track: Track;
  /** The song the choice replaces: the `occurrence`-th copy (from 0) of it
   * in the playlist. None when the track found no song. */
  replacing?: { song: Song; occurrence: number };
  /** The entries of the import's review that the choice settles. */
  doubtful?: DoubtfulMatch;
  notFound?: NotFoundTrack;
}

/** The playlist with the optional members set, or left out when empty, so
 * that a playlist with nothing to check is written as before. */
function withReview(playlist: Playlist, review: Partial<ImportReview>): Playlist {
  const next = { ...playlist, ...review };
  if (next.notFound?.length === 0) delete next.notFound;
  if (next.doubtful?.length === 0) delete next.doubtful;
  return next;
}

const changePlaylist = (playlistId: string, change: (playlist: Playlist) => Playlist) =>
  appStore.getState().changePlaylist(playlistId, change);

/** Keeps what the import left to check with its playlist. An import where
 * every track was found and none is in doubt leaves the playlist as it is. */
export function setImportReview(playlistId: string, review: ImportReview) {
  if (review.notFound.length === 0 && review.doubtful.length === 0) return;
  changePlaylist(playlistId, (p) => withReview(p, review));
}

/** The doubtful entries whose songs are still in the playlist, each with the
 * copy of its song that it stands for: entries of one song stand for its
 * copies in order. */
export function doubtfulInPlaylist(playlist: Playlist): { entry: DoubtfulMatch; occurrence: number }[] {
  const seen = new Map<string, number>();
  const listed: { entry: DoubtfulMatch; occurrence: number }[] = [];
  for (const entry of playlist.doubtful ?? []) {
    const occurrence = seen.get(entry.song.id) ?? 0;
    seen.set(entry.song.id, occurrence + 1);
    const copies = playlist.songs.filter((song) => song.id === entry.song.id).length;
    if (occurrence < copies) listed.push({ entry, occurrence });
  }
  return listed;
}

/** The person is content with the match: it is no longer in doubt. */
export function keepMatch(playlistId: string, entry: DoubtfulMatch) {
  changePlaylist(playlistId, (p) => withReview(p, { doubtful: p.doubtful?.filter((e) => e !== entry) }));
}

/** The song a choice puts into the playlist: for an imported track the names
 * stay those of the export, as the import's own matches do. */
function chosenSong(request: VersionRequest, candidate: Song): Song {
  if (!request.doubtful && !request.notFound) return candidate;
  return { ...candidate, title: request.track.title, artist: request.track.artist };
}

/** Not-found tracks after the settled one that belonged after the same song
 * now belong after the chosen one, so that they keep the export's order. */
function notFoundAfterChoice(notFound: readonly NotFoundTrack[], settled: NotFoundTrack, chosenId: string) {
  const at = notFound.indexOf(settled);
  return notFound.flatMap((entry, i) => {
    if (i === at) return [];
    return i > at && entry.follows === settled.follows ? [{ ...entry, follows: chosenId }] : [entry];
  });
}

function withChoice(playlist: Playlist, request: VersionRequest, song: Song): Playlist {
  const { replacing, doubtful, notFound } = request;
  const songs = replacing
    ? replacedAt(playlist.songs, placeOf(playlist.songs, replacing.song.id, replacing.occurrence), song)
    : insertedAfter(playlist.songs, notFound?.follows, song);
  return withReview(
    { ...playlist, songs },
    {
      doubtful: playlist.doubtful?.filter((entry) => entry !== doubtful),
      notFound:
        notFound && playlist.notFound ? notFoundAfterChoice(playlist.notFound, notFound, song.id) : playlist.notFound,
    },
  );
}

/** Puts the chosen version in the playlist: in place of the song it replaces
 * (and of that song in the player's queue), or at the export's place of a
 * track that found no song; the entries it settles go. */
export function chooseVersion(request: VersionRequest, candidate: Song) {
  const song = chosenSong(request, candidate);
  const oldId = request.replacing?.song.id;
  changePlaylist(request.playlistId, (p) => withChoice(p, request, song));
  if (oldId !== undefined) appStore.getState().replaceInQueue(oldId, song);
}

/** A request for a song of the playlist, from its place there: an imported
 * song in doubt settles its entry. */
export function requestForSong(playlist: Playlist, song: Song, position: number): VersionRequest {
  const occurrence = playlist.songs.slice(0, position).filter((s) => s.id === song.id).length;
  const doubtful = doubtfulInPlaylist(playlist).find((d) => d.entry.song.id === song.id && d.occurrence === occurrence);
  const track = doubtful?.entry.track ?? { uri: "", title: song.title, artist: song.artist, duration: song.duration };
  return { playlistId: playlist.id, track, replacing: { song, occurrence }, doubtful: doubtful?.entry };
}
