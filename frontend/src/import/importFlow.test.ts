import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { appStore, downloadError, importProgress } from "../store/appStore";
import * as backend from "../store/backend";
import { IdMap } from "../store/idCollections";
import { libraryDocumentInSlices, parseLibrary } from "../store/library";
import type { ImportedPlaylist, Song, Track, TrackCandidates } from "../store/records";
import { pending } from "../test/pending";
import { resetAppStore } from "../test/resetAppStore";
import { choosePlaylistFiles } from "./choosePlaylistFiles";
import { flushDelay, importPlaylists } from "./importPlaylists";
import { matchTrack } from "./matchTrack";
import { notFoundNotice } from "./notFoundNotice";
import { trackKey } from "./trackKey";

vi.mock("../store/backend");
const mocked = vi.mocked(backend);

// The match cache lives as long as the module; every test uses tracks of
// its own so that earlier answers never leak in.
let testNumber = 0;
beforeEach(() => {
  testNumber += 1;
  vi.resetAllMocks();
  resetAppStore();
  // The import asks for the scored candidates; the tests below decide each
  // track's song through the Match mock, whose song becomes the only,
  // chosen, candidate.
  mocked.MatchCandidates.mockImplementation((t) => mocked.Match(t).then(soleCandidate));
});
afterEach(() => vi.useRealTimers());

function track(n: number, extra: Partial<Track> = {}): Track {
  return {
    uri: `spotify:track:t${testNumber}-${n}`,
    title: `Title ${n}`,
    artist: `Artist ${n}`,
    duration: 100 + n,
    ...extra,
  };
}

function songFor(t: Track): Song {
  return {
    id: `id${t.uri.slice(-8)}`.padEnd(11, "x"),
    title: t.title,
    artist: t.artist,
    duration: t.duration,
    image: "",
  };
}

function soleCandidate(song: Song): TrackCandidates {
  return {
    candidates: [{ song, score: 0, lengthDifference: 0, variantWords: [], channelBonus: false }],
    chosen: 0,
    match: song,
  };
}

const playlistNamed = (name: string) => appStore.getState().playlists.find((p) => p.name === name)!;

test.for([
  [{ uri: "spotify:track:1", artist: "A", title: "B" }, "spotify:track:1"],
  [{ uri: "", artist: "Daft Punk", title: "One More Time" }, "Daft Punk|One More Time"],
  [{ uri: "", artist: "", title: "" }, "|"],
] as const)("trackKey of %o is %s", ([fields, key]) => {
  expect(trackKey({ ...fields, duration: 1 })).toBe(key);
});

describe("matchTrack", () => {
  test("concurrent and later requests for one track share one call", async () => {
    const call = pending<Song>();
    mocked.Match.mockReturnValue(call.promise);
    const first = matchTrack(track(1));
    const second = matchTrack({ ...track(1), title: "another spelling" });
    call.resolve(songFor(track(1)));
    const answer = soleCandidate(songFor(track(1)));
    await expect(first).resolves.toEqual(answer);
    await expect(second).resolves.toEqual(answer);
    await expect(matchTrack(track(1))).resolves.toEqual(answer);
    expect(mocked.Match).toHaveBeenCalledOnce();
  });

  test("a failure counts as no song and is not retried", async () => {
    mocked.Match.mockRejectedValue("no match for Artist 1 – Title 1");
    await expect(matchTrack(track(1))).resolves.toBeNull();
    await expect(matchTrack(track(1))).resolves.toBeNull();
    expect(mocked.Match).toHaveBeenCalledOnce();
  });
});

test.for([
  { texts: [], notice: null },
  { texts: ["A – x"], notice: "Imported, but couldn't find 1 track: A – x" },
  {
    texts: ["A – 1", "B – 2", "C – 3", "D – 4", "E – 5"],
    notice: "Imported, but couldn't find 5 tracks: A – 1, B – 2, C – 3, D – 4, E – 5",
  },
  {
    texts: ["A – 1", "B – 2", "C – 3", "D – 4", "E – 5", "F – 6", "G – 7"],
    notice: "Imported, but couldn't find 7 tracks: A – 1, B – 2, C – 3, D – 4, E – 5…",
  },
])("the not-found notice for $texts.length names", ({ texts, notice }) => {
  expect(notFoundNotice(texts)).toBe(notice);
});

describe("choosePlaylistFiles", () => {
  const read: ImportedPlaylist = { name: "Mix", tracks: [] };

  test("a cancelled dialog changes nothing and says nothing", async () => {
    mocked.PickPlaylists.mockResolvedValue(null);
    await choosePlaylistFiles();
    expect(mocked.ReadPlaylist).not.toHaveBeenCalled();
    expect(appStore.getState()).toMatchObject({ pendingImport: null, notice: null });
  });

  test("a failing dialog is reported and nothing is read", async () => {
    mocked.PickPlaylists.mockRejectedValue("no display");
    await choosePlaylistFiles();
    expect(appStore.getState()).toMatchObject({ pendingImport: null, notice: "Couldn't open file picker: no display" });
  });

  test("the files that read go to the preview, in path order; the last failure is shown", async () => {
    mocked.PickPlaylists.mockResolvedValue(["/a.csv", "/bad1.csv", "/b.csv", "/bad2.csv"]);
    mocked.ReadPlaylist.mockImplementation(async (path) => {
      if (path.startsWith("/bad")) throw `open ${path}: no such file`;
      return { ...read, name: path };
    });
    await choosePlaylistFiles();
    expect(mocked.ReadPlaylist).toHaveBeenCalledTimes(4);
    expect(appStore.getState().pendingImport?.map((p) => p.name)).toEqual(["/a.csv", "/b.csv"]);
    expect(appStore.getState().notice).toBe("Couldn't read playlist: open /bad2.csv: no such file");
  });

  test("when no file reads, the preview stays closed", async () => {
    mocked.PickPlaylists.mockResolvedValue(["/bad.csv"]);
    mocked.ReadPlaylist.mockRejectedValue("broken");
    await choosePlaylistFiles();
    expect(appStore.getState().pendingImport).toBeNull();
  });
});

describe("importPlaylists", () => {
  test("fills each playlist in track order, skips and names what isn't found, and clears the progress", async () => {
    const tracks = [track(1), track(2), track(3), track(4)];
    mocked.Match.mockImplementation(async (t) => {
      if (t.title === "Title 2") throw "no match";
      return songFor(t);
    });
    await importPlaylists([
      { name: "First", tracks },
      { name: "All gone", tracks: [track(2)] },
    ]);
    const state = appStore.getState();
    expect(playlistNamed("First").songs.map((s) => s.title)).toEqual(["Title 1", "Title 3", "Title 4"]);
    // Where a version picked later goes: after the song of track 1.
    expect(playlistNamed("First").notFound).toEqual([{ ...track(2), follows: songFor(track(1)).id }]);
    expect(playlistNamed("All gone").songs).toEqual([]);
    for (const name of ["First", "All gone"]) expect(importProgress(state, playlistNamed(name).id)).toBeUndefined();
    // The shared track was searched once and is named once per playlist.
    expect(mocked.Match).toHaveBeenCalledTimes(4);
    expect(state.notice).toBe("Imported, but couldn't find 2 tracks: Artist 2 – Title 2, Artist 2 – Title 2");
  });

  test("the same track twice in one playlist gives its song twice", async () => {
    mocked.Match.mockImplementation(async (t) => songFor(t));
    await importPlaylists([{ name: "Twice", tracks: [track(1), track(1)] }]);
    expect(playlistNamed("Twice").songs).toEqual([songFor(track(1)), songFor(track(1))]);
    expect(playlistNamed("Twice").notFound).toBeUndefined();
    expect(appStore.getState().notice).toBeNull();
  });

  test("lets at most four of its calls reach the backend at once, and counts progress as matches come", async () => {
    const calls = new Map<string, ReturnType<typeof pending<Song>>>();
    mocked.Match.mockImplementation((t) => {
      const call = pending<Song>();
      calls.set(t.title, call);
      return call.promise;
    });
    const tracks = Array.from({ length: 10 }, (_, i) => track(i));
    const run = importPlaylists([{ name: "Ten", tracks }]);
    const id = playlistNamed("Ten").id;
    await vi.waitFor(() => expect(calls.size).toBe(4));
    expect(importProgress(appStore.getState(), id)).toEqual({ total: 10, done: 0 });
    calls.get("Title 0")!.resolve(songFor(tracks[0]!));
    await vi.waitFor(() => expect(calls.size).toBe(5));
    expect(importProgress(appStore.getState(), id)).toEqual({ total: 10, done: 1 });
    while (calls.size < 10 || [...calls.values()].some((c) => !c.settled)) {
      for (const [title, call] of calls) {
        call.resolve(songFor(tracks[Number(title.slice(6))]!));
        call.settled = true;
      }
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    await run;
    expect(mocked.Match).toHaveBeenCalledTimes(10);
    expect(playlistNamed("Ten").songs).toHaveLength(10);
  });

  test("writes a playlist's songs at most every 600 ms while matches come, and at once at the end", async () => {
    vi.useFakeTimers();
    const calls: ReturnType<typeof pending<Song>>[] = [];
    mocked.Match.mockImplementation(() => {
      const call = pending<Song>();
      calls.push(call);
      return call.promise;
    });
    const tracks = [track(1), track(2), track(3)];
    const run = importPlaylists([{ name: "Timed", tracks }]);
    const writes = vi.fn();
    const unsubscribe = appStore.subscribe((s, previous) => {
      if (s.playlists !== previous.playlists) writes(playlistNamed("Timed").songs.length);
    });

    calls[0]!.resolve(songFor(tracks[0]!));
    await vi.advanceTimersByTimeAsync(400);
    calls[1]!.resolve(songFor(tracks[1]!));
    await vi.advanceTimersByTimeAsync(199);
    expect(writes).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    // The second match came while the write was pending and did not move it.
    expect(writes.mock.calls).toEqual([[2]]);

    calls[2]!.resolve(songFor(tracks[2]!));
    await vi.advanceTimersByTimeAsync(0);
    await run;
    // The finisher writes at once and drops the pending write.
    expect(writes.mock.calls).toEqual([[2], [3]]);
    await vi.advanceTimersByTimeAsync(flushDelay);
    expect(writes).toHaveBeenCalledTimes(2);
    unsubscribe();
  });

  test("in download mode a job holds its slot until its download ends, quietly, and progress follows downloads", async () => {
    appStore.setState({ mode: "download" });
    mocked.Match.mockImplementation(async (t) => songFor(t));
    const downloads: ReturnType<typeof pending<string[]>>[] = [];
    mocked.Download.mockImplementation(() => {
      const call = pending<string[]>();
      downloads.push(call);
      return call.promise;
    });
    const tracks = Array.from({ length: 9 }, (_, i) => track(i));
    const run = importPlaylists([{ name: "Offline", tracks }]);
    const id = playlistNamed("Offline").id;
    // Eight jobs hold their slots: eight matches, four downloads in flight
    // (the import's share of the connections), the ninth track not started.
    await vi.waitFor(() => expect(downloads).toHaveLength(4));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(mocked.Match).toHaveBeenCalledTimes(8);
    expect(importProgress(appStore.getState(), id)?.done).toBe(0);

    downloads[0]!.reject("disk full");
    await vi.waitFor(() => expect(importProgress(appStore.getState(), id)?.done).toBe(1));
    for (let answered = 1; answered < 9; answered += 1) {
      await vi.waitFor(() => expect(downloads.length).toBeGreaterThan(answered));
      downloads[answered]!.resolve([]);
    }
    await run;
    expect(mocked.Match).toHaveBeenCalledTimes(9);
    expect(appStore.getState().notice).toBeNull();
    expect(downloadError(appStore.getState(), songFor(tracks[0]!).id)).toBe("disk full");
    expect(playlistNamed("Offline").songs).toHaveLength(9);
  });
});

test("the library document keeps a playlist's not-found tracks after its songs, only when it has some", async () => {
  const missing = { uri: "u", title: "T", artist: "A", duration: 3 };
  const library = {
    playlists: [
      { id: "p1", name: "Plain", songs: [] },
      { id: "p2", name: "Imported", songs: [], notFound: [missing] },
    ],
    known: IdMap.of<Song>([]),
  };
  const text = String(await libraryDocumentInSlices(library, () => Promise.resolve()));
  expect(text).toBe(
    '{"playlists":[{"id":"p1","name":"Plain","songs":[]},' +
      '{"id":"p2","name":"Imported","songs":[],"notFound":[{"uri":"u","title":"T","artist":"A","duration":3}]}],"known":{}}',
  );
  expect(parseLibrary(text).playlists[1]!.notFound).toEqual([missing]);
});
