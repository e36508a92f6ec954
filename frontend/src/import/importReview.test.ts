import { beforeEach, describe, expect, test, vi } from "vitest";
import { appStore } from "../store/appStore";
import * as backend from "../store/backend";
import { IdMap } from "../store/idCollections";
import { libraryDocumentInSlices, parseLibrary, type DoubtfulMatch, type Playlist } from "../store/library";
import type { ScoredCandidate, Song, Track, TrackCandidates } from "../store/records";
import { pending } from "../test/pending";
import { resetAppStore } from "../test/resetAppStore";
import { ImportPlacement } from "./importPlacement";
import { importPlaylists } from "./importPlaylists";
import { chooseVersion, doubtfulInPlaylist, keepMatch, requestForSong } from "./importReview";
import { doubtText, matchDoubts } from "./matchDoubts";

vi.mock("../store/backend");
const mocked = vi.mocked(backend);

beforeEach(() => {
  vi.resetAllMocks();
  resetAppStore();
});

const song = (id: string, duration = 200): Song => ({
  id: id.padEnd(11, "x"),
  title: `Song ${id}`,
  artist: "Channel",
  duration,
  image: "",
});
const track = (title: string, duration = 200): Track => ({ uri: "", title, artist: "Artist", duration });

function scored(candidate: Song, score: number, lengthDifference = 0): ScoredCandidate {
  return { song: candidate, score, lengthDifference, variantWords: [], channelBonus: false };
}

function answer(chosen: number | null, ...candidates: ScoredCandidate[]): TrackCandidates {
  return { candidates, chosen, match: chosen === null ? null : candidates[chosen]!.song };
}

describe("a match is in doubt", () => {
  test.for([
    { name: "10 s longer is fine", duration: 200, candidates: [scored(song("a"), 10, 10)], words: [] },
    { name: "11 s longer", duration: 200, candidates: [scored(song("a"), 11, 11)], words: ["11 s longer"] },
    { name: "11 s shorter", duration: 200, candidates: [scored(song("a"), 11, -11)], words: ["11 s shorter"] },
    { name: "10 s shorter is fine", duration: 200, candidates: [scored(song("a"), 10, -10)], words: [] },
    {
      name: "no length on the export",
      duration: 0,
      candidates: [scored(song("a"), 0)],
      words: ["no length on the export"],
    },
    {
      name: "a runner-up 5 points behind",
      duration: 200,
      candidates: [scored(song("a"), 3, 3), scored(song("b"), 8, 8)],
      words: ["a close second: Song b (Channel)"],
    },
    {
      name: "a runner-up 6 points behind is not",
      duration: 200,
      candidates: [scored(song("a"), 3, 3), scored(song("b"), 9, 9)],
      words: [],
    },
    {
      name: "the runner-up is the best of the rest, ahead of the choice in the search's order",
      duration: 200,
      candidates: [scored(song("c"), 60), scored(song("b"), 20, 20), scored(song("a"), 30, 30)],
      chosen: 1,
      words: ["20 s longer"],
    },
    {
      name: "both a length and a close second",
      duration: 200,
      candidates: [scored(song("a"), 30, -30), scored(song("b"), 30, 30)],
      words: ["30 s shorter", "a close second: Song b (Channel)"],
    },
  ])("$name", ({ duration, candidates, chosen = 0, words }) => {
    expect(matchDoubts(track("T", duration), answer(chosen, ...candidates)).map(doubtText)).toEqual(words);
  });

  test("nothing is in doubt when nothing matched", () => {
    expect(matchDoubts(track("T", 0), answer(null, scored(song("a"), 60)))).toEqual([]);
  });
});

function playlistOf(songs: Song[], extra: Partial<Playlist> = {}): Playlist {
  const playlist = { id: "p", name: "Mix", songs, ...extra };
  appStore.setState({ playlists: [playlist] });
  return playlist;
}

const songsNow = () => appStore.getState().playlists[0]!.songs.map((s) => s.id.replace(/x+$/, ""));

describe("choosing another version", () => {
  const picked = song("new");

  test.for([
    { name: "first", position: 0, after: ["new", "b", "c"] },
    { name: "middle", position: 1, after: ["a", "new", "c"] },
    { name: "last", position: 2, after: ["a", "b", "new"] },
  ])("replaces the $name song at its place", ({ position, after }) => {
    const playlist = playlistOf([song("a"), song("b"), song("c")]);
    chooseVersion(requestForSong(playlist, playlist.songs[position]!, position), picked);
    expect(songsNow()).toEqual(after);
  });

  test("of a song present twice, replaces only the copy it was asked for, in the playlist and the queue", () => {
    const playlist = playlistOf([song("a"), song("twice"), song("b"), song("twice")]);
    appStore.setState({ queue: [song("b"), song("twice")], index: 0 });
    chooseVersion(requestForSong(playlist, playlist.songs[3]!, 3), picked);
    expect(songsNow()).toEqual(["a", "twice", "b", "new"]);
    expect(appStore.getState().queue.map((s) => s.id)).toEqual([song("b").id, picked.id]);
  });

  test("of an imported song in doubt keeps the export's names and settles only its own entry", () => {
    const first: DoubtfulMatch = { song: song("twice"), track: track("One"), doubts: [{ kind: "noLength" }] };
    const second: DoubtfulMatch = { song: song("twice"), track: track("Two"), doubts: [{ kind: "noLength" }] };
    const playlist = playlistOf([song("twice"), song("b"), song("twice")], { doubtful: [first, second] });
    const request = requestForSong(playlist, playlist.songs[2]!, 2);
    expect(request.doubtful).toBe(second);
    chooseVersion(request, picked);
    const after = appStore.getState().playlists[0]!;
    expect(after.songs[2]).toEqual({ ...picked, title: "Two", artist: "Artist" });
    expect(after.doubtful).toEqual([first]);
    keepMatch("p", first);
    expect(appStore.getState().playlists[0]).not.toHaveProperty("doubtful");
  });

  test("for a track that found no song puts it where the export had it, keeping the order of the rest", () => {
    const missing = [
      { ...track("Opening"), follows: "" },
      { ...track("Second"), follows: song("a").id },
      { ...track("Third"), follows: song("a").id },
      { ...track("Old file") },
    ];
    playlistOf([song("a"), song("b")], { notFound: missing });
    const pick = (entry: number, id: string) => {
      const notFound = appStore.getState().playlists[0]!.notFound!;
      const chosen = notFound.find((t) => t.title === missing[entry]!.title)!;
      chooseVersion({ playlistId: "p", track: chosen, notFound: chosen }, song(id));
    };
    pick(1, "second");
    pick(2, "third");
    pick(0, "opening");
    pick(3, "oldfile");
    expect(songsNow()).toEqual(["opening", "a", "second", "third", "b", "oldfile"]);
    expect(appStore.getState().playlists[0]).not.toHaveProperty("notFound");
  });

  test("lists only the entries whose songs are still in the playlist", () => {
    const kept: DoubtfulMatch = { song: song("a"), track: track("A"), doubts: [{ kind: "noLength" }] };
    const gone: DoubtfulMatch = { song: song("gone"), track: track("Gone"), doubts: [{ kind: "noLength" }] };
    const playlist = playlistOf([song("a")], { doubtful: [kept, gone] });
    expect(doubtfulInPlaylist(playlist)).toEqual([{ entry: kept, occurrence: 0 }]);
  });
});

describe("an import's songs arrive while a person changes the playlist", () => {
  const ids = (songs: readonly Song[]) => songs.map((s) => s.id.replace(/x+$/, ""));

  test("each write adds only the new songs in the export's order and keeps the person's changes", () => {
    const placement = new ImportPlacement();
    const arrive = (position: number, id: string) => {
      const arrived = song(id);
      placement.arrive(position, arrived);
      return arrived;
    };
    arrive(1, "t1");
    arrive(3, "t3");
    let songs = placement.mergedInto([song("mine")]);
    expect(ids(songs)).toEqual(["mine", "t1", "t3"]);
    // The person removes t3 and adds a song of their own at the end.
    songs = [...songs.filter((s) => !s.id.startsWith("t3")), song("later")];
    arrive(0, "t0");
    arrive(2, "t2");
    arrive(4, "t4");
    songs = placement.mergedInto(songs);
    expect(ids(songs)).toEqual(["mine", "t0", "t1", "t2", "t4", "later"]);
    expect(placement.mergedInto(songs)).toBe(songs);
  });

  test("two tracks of one video are placed as two songs", () => {
    const placement = new ImportPlacement();
    const video = song("v");
    placement.arrive(0, { ...video });
    placement.arrive(1, { ...video });
    expect(ids(placement.mergedInto([]))).toEqual(["v", "v"]);
  });

  test("a song added and one removed during an import stay so when it ends", async () => {
    const calls = [pending<TrackCandidates>(), pending<TrackCandidates>(), pending<TrackCandidates>()];
    let next = 0;
    mocked.MatchCandidates.mockImplementation(() => calls[next++]!.promise);
    const tracks = [track("One"), track("Two"), track("Three")];
    const run = importPlaylists([{ name: "Busy", tracks }]);
    const id = appStore.getState().playlists[0]!.id;
    calls[0]!.resolve(answer(0, scored(song("one"), 0)));
    calls[1]!.resolve(answer(0, scored(song("two"), 0)));
    await vi.waitFor(() => expect(songsNow()).toEqual(["one", "two"]), { timeout: 2000 });
    appStore.getState().removeFromPlaylist(id, song("one").id);
    appStore.getState().addToPlaylist(id, song("mine"));
    calls[2]!.resolve(answer(0, scored(song("three"), 0)));
    await run;
    expect(songsNow()).toEqual(["two", "three", "mine"]);
  });

  test("the import records its matches in doubt with the track each came from", async () => {
    mocked.MatchCandidates.mockImplementation(async (t) =>
      t.title === "Off"
        ? answer(0, scored(song("off"), 30, 30))
        : answer(0, scored({ ...song("clean"), title: t.title }, 0)),
    );
    await importPlaylists([{ name: "Checked", tracks: [track("Clean"), track("Off")] }]);
    expect(appStore.getState().playlists[0]!.doubtful).toEqual([
      { song: song("off"), track: track("Off"), doubts: [{ kind: "length", difference: 30 }] },
    ]);
  });
});

describe("the library document", () => {
  const doubtful: DoubtfulMatch[] = [
    {
      song: song("a"),
      track: track("A", 0),
      doubts: [{ kind: "noLength" }, { kind: "closeSecond", title: "B", channel: "C", margin: 0 }],
    },
  ];

  test("keeps the doubtful matches after the not-found tracks, and reads them back", async () => {
    const playlists: Playlist[] = [
      { id: "p", name: "Mix", songs: [song("a")], notFound: [{ ...track("N"), follows: "" }], doubtful },
    ];
    const text = String(await libraryDocumentInSlices({ playlists, known: IdMap.of([]) }, () => Promise.resolve()));
    expect(text.indexOf('"notFound"')).toBeLessThan(text.indexOf('"doubtful"'));
    expect(parseLibrary(text).playlists).toEqual(playlists);
  });

  test("of an older build, without the member, reads and writes as before", async () => {
    const older = '{"playlists":[{"id":"p","name":"Mix","songs":[]}],"known":{}}';
    const library = parseLibrary(older);
    expect(library.playlists[0]).not.toHaveProperty("doubtful");
    await expect(libraryDocumentInSlices(library, () => Promise.resolve()).then(String)).resolves.toBe(older);
  });
});
