import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import * as backend from "./backend";
import {
  createAppStore,
  downloadedSongs,
  downloadsAtOnce,
  IdMap,
  IdSet,
  libraryLoader,
  watchDownloadProgress,
  type AppStore,
} from "./appStore";
import type { Song } from "./records";

vi.mock("./backend");
const mocked = vi.mocked(backend);

function song(id: string, title = `Song ${id}`): Song {
  return { id, title, artist: "Artist", duration: 200, image: `https://img/${id}.jpg` };
}

const a = song("aaaaaaaaaaa");
const b = song("bbbbbbbbbbb");
const c = song("ccccccccccc");

/** A promise whose outcome the test decides later. */
function pending<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

let store: AppStore;

/** The documents handed to SaveLibrary so far, as text. */
const savedTexts = () => mocked.SaveLibrary.mock.calls.map(([document]) => String(document));

beforeEach(() => {
  vi.resetAllMocks();
  localStorage.clear();
  store = createAppStore();
});

describe("download", () => {
  test("of a song on disk answers true without asking the backend", async () => {
    store.setState({ downloaded: IdSet.of([a.id]) });
    const before = store.getState();
    await expect(store.getState().download(a)).resolves.toBe(true);
    expect(mocked.Download).not.toHaveBeenCalled();
    expect(store.getState()).toBe(before);
  });

  test("of a song named like an inherited member is not mistaken for one on disk", async () => {
    mocked.Download.mockResolvedValue([]);
    await expect(store.getState().download(song("constructor"))).resolves.toBe(true);
    expect(mocked.Download).toHaveBeenCalledOnce();
  });

  test("twice at once asks once; the second answers false without a notice", async () => {
    const call = pending<string[]>();
    mocked.Download.mockReturnValue(call.promise);
    const first = store.getState().download(a);
    expect([...store.getState().downloading]).toEqual([a.id]);
    await expect(store.getState().download(a)).resolves.toBe(false);
    expect(mocked.Download).toHaveBeenCalledOnce();
    expect(store.getState().notice).toBeNull();
    call.resolve([]);
    await expect(first).resolves.toBe(true);
    expect(store.getState().downloading.size).toBe(0);
  });

  test("passes the cache limit that holds when it starts", async () => {
    mocked.Download.mockResolvedValue([]);
    store.setState({ cacheLimit: 5 });
    await store.getState().download(a);
    expect(mocked.Download).toHaveBeenCalledWith(a.id, 5);
  });

  test("success drops the trimmed songs, adds the song last and clears its error", async () => {
    store.setState({
      downloaded: IdSet.of([b.id, c.id]),
      known: IdMap.of([
        [b.id, b],
        [c.id, c],
      ]),
      errors: new Map([
        [a.id, "earlier failure"],
        [c.id, "other"],
      ]),
    });
    mocked.Download.mockResolvedValue([b.id]);
    await expect(store.getState().download(a)).resolves.toBe(true);
    const s = store.getState();
    expect([...s.downloaded]).toEqual([c.id, a.id]);
    expect([...s.known]).toEqual([
      [c.id, c],
      [a.id, a],
    ]);
    expect([...s.errors]).toEqual([[c.id, "other"]]);
  });

  test("success leaves the maps it does not change as they are", async () => {
    mocked.Download.mockResolvedValue([b.id]);
    const { errors, playlists } = store.getState();
    await store.getState().download(a);
    expect(store.getState().errors).toBe(errors);
    expect(store.getState().playlists).toBe(playlists);
  });

  test.each([
    [false, 'Couldn\'t download "Song aaaaaaaaaaa": yt-dlp failed: Video unavailable'],
    [true, null],
  ])("failure (quiet %s) records the error; notice %s", async (quiet, notice) => {
    mocked.Download.mockRejectedValue("yt-dlp failed: Video unavailable");
    await expect(store.getState().download(a, quiet)).resolves.toBe(false);
    const s = store.getState();
    expect([...s.errors]).toEqual([[a.id, "yt-dlp failed: Video unavailable"]]);
    expect(s.notice).toBe(notice);
    expect(s.downloading.size).toBe(0);
    expect(s.downloaded.size).toBe(0);
  });
});

describe("many downloads at once", () => {
  const many = Array.from({ length: 6 }, (_, n) => song(`song${n}xxxxxx`.slice(0, 11)));

  test("run a few at a time; all show as downloading at once; a song asked for alone jumps the line", async () => {
    const calls = new Map<string, ReturnType<typeof pending<string[]>>>();
    mocked.Download.mockImplementation((id) => {
      const call = pending<string[]>();
      calls.set(id, call);
      return call.promise;
    });
    store.getState().downloadAll(many);
    expect(store.getState().downloading.size).toBe(6);
    expect(mocked.Download).toHaveBeenCalledTimes(downloadsAtOnce);

    // The player asks for the last one: it starts now, beside the others.
    const played = store.getState().download(many[5]!);
    expect(mocked.Download).toHaveBeenCalledTimes(downloadsAtOnce + 1);
    calls.get(many[5]!.id)!.resolve([]);
    await expect(played).resolves.toBe(true);

    calls.get(many[0]!.id)!.resolve([]);
    await vi.waitFor(() => expect(mocked.Download).toHaveBeenCalledTimes(downloadsAtOnce + 2));
    expect(mocked.Download.mock.calls.map(([id]) => id)).toEqual([0, 1, 2, 5, 3].map((n) => many[n]!.id));
  });

  test("cancelling one still waiting takes it back without asking the backend", async () => {
    mocked.Download.mockReturnValue(new Promise(() => {}));
    store.getState().downloadAll(many);
    await store.getState().cancelDownload(many[4]!.id);
    expect(mocked.CancelDownload).not.toHaveBeenCalled();
    expect(store.getState().downloading.has(many[4]!.id)).toBe(false);
    expect(store.getState().downloadsUnderWay.has(many[4]!.id)).toBe(false);
  });

  test("a running one is cancelled by the backend and ends with no error and no notice", async () => {
    const call = pending<string[]>();
    mocked.Download.mockReturnValue(call.promise);
    mocked.CancelDownload.mockImplementation(async () => {
      call.reject("download cancelled");
      return null;
    });
    const download = store.getState().download(a);
    await store.getState().cancelDownload(a.id);
    await expect(download).resolves.toBe(false);
    const s = store.getState();
    expect(mocked.CancelDownload).toHaveBeenCalledWith(a.id);
    expect([s.notice, s.errors.size, s.downloading.size, s.downloadsUnderWay.size]).toEqual([null, 0, 0, 0]);
  });
});

describe("download progress", () => {
  afterEach(() => vi.useRealTimers());

  test("is asked once a second while downloads run, and not at all otherwise", async () => {
    vi.useFakeTimers();
    watchDownloadProgress(store);
    const call = pending<string[]>();
    mocked.Download.mockReturnValue(call.promise);
    mocked.DownloadProgress.mockResolvedValue({ [a.id]: 42 });
    await vi.advanceTimersByTimeAsync(5000);
    expect(mocked.DownloadProgress).not.toHaveBeenCalled();

    void store.getState().download(a);
    await vi.advanceTimersByTimeAsync(1000);
    expect(mocked.DownloadProgress).toHaveBeenCalledTimes(1);
    expect(store.getState().downloadsUnderWay.get(a.id)?.percent).toBe(42);
    await vi.advanceTimersByTimeAsync(2000);
    expect(mocked.DownloadProgress).toHaveBeenCalledTimes(3);

    call.resolve([]);
    await vi.advanceTimersByTimeAsync(5000);
    expect(mocked.DownloadProgress.mock.calls.length).toBeLessThanOrEqual(4);
    const asked = mocked.DownloadProgress.mock.calls.length;
    await vi.advanceTimersByTimeAsync(5000);
    expect(mocked.DownloadProgress).toHaveBeenCalledTimes(asked);
  });
});

describe("removeDownload", () => {
  beforeEach(() => {
    store.setState({ downloaded: IdSet.of([a.id]), known: IdMap.of([[a.id, a]]), errors: new Map([[a.id, "old"]]) });
  });

  test("success forgets the song and leaves its error alone", async () => {
    mocked.DeleteDownload.mockResolvedValue(null);
    await store.getState().removeDownload(a.id);
    const s = store.getState();
    expect(s.downloaded.size).toBe(0);
    expect(s.known.size).toBe(0);
    expect([...s.errors]).toEqual([[a.id, "old"]]);
  });

  test("of a song without a record keeps the known songs as they are, so nothing is saved", async () => {
    mocked.DeleteDownload.mockResolvedValue(null);
    store.setState({ downloaded: IdSet.of([a.id, b.id]) });
    const { known } = store.getState();
    await store.getState().removeDownload(b.id);
    expect([...store.getState().downloaded]).toEqual([a.id]);
    expect(store.getState().known).toBe(known);
  });

  test("failure keeps the song and shows a notice", async () => {
    mocked.DeleteDownload.mockRejectedValue("remove failed: busy");
    await store.getState().removeDownload(a.id);
    expect([...store.getState().downloaded]).toEqual([a.id]);
    expect(store.getState().notice).toBe("Couldn't delete song: remove failed: busy");
  });
});

describe("setCacheLimit", () => {
  beforeEach(() => {
    store.setState({
      downloaded: IdSet.of([a.id, b.id]),
      known: IdMap.of([
        [a.id, a],
        [b.id, b],
      ]),
    });
  });

  test("stores the limit and forgets the trimmed songs", async () => {
    mocked.TrimCache.mockResolvedValue([a.id]);
    await store.getState().setCacheLimit(1024 ** 3);
    const s = store.getState();
    expect(localStorage.getItem("cacheLimit")).toBe("1073741824");
    expect(s.cacheLimit).toBe(1024 ** 3);
    expect(mocked.TrimCache).toHaveBeenCalledWith(1024 ** 3);
    expect([...s.downloaded]).toEqual([b.id]);
    expect([...s.known]).toEqual([[b.id, b]]);
  });

  test.each([
    ["nothing", []],
    ["only songs it no longer holds", ["zzzzzzzzzzz"]],
  ])("trimming %s keeps both maps as they are", async (_, removed) => {
    const { downloaded, known } = store.getState();
    mocked.TrimCache.mockResolvedValue(removed);
    await store.getState().setCacheLimit(0);
    expect(store.getState().downloaded).toBe(downloaded);
    expect(store.getState().known).toBe(known);
  });

  test("failure shows a notice", async () => {
    mocked.TrimCache.mockRejectedValue("disk gone");
    await store.getState().setCacheLimit(0);
    expect(store.getState().notice).toBe("Couldn't free up space: disk gone");
  });
});

describe("chooseCacheLimit", () => {
  beforeEach(() => {
    store.setState({
      cacheLimit: 2 * 1024 ** 3,
      downloaded: IdSet.of([a.id, b.id, c.id]),
      known: IdMap.of([a, b, c].map((s) => [s.id, s])),
    });
    mocked.TrimCache.mockResolvedValue([]);
  });

  test("a limit that deletes songs asks first, naming how many and how much; only the answer applies it", async () => {
    mocked.TrimPreview.mockResolvedValue({ ids: [a.id, b.id], bytes: 1.5 * 1024 ** 3 });
    await store.getState().chooseCacheLimit(1024 ** 3);
    expect(mocked.TrimPreview).toHaveBeenCalledWith(1024 ** 3);
    const question = store.getState().confirm!;
    expect(question).toMatchObject({ title: "Free 1.50 GB by deleting 2 songs?", action: "Delete" });
    expect(question.body).toBe(
      "The songs you played longest ago leave your downloads. They download again if you play them.",
    );
    expect(mocked.TrimCache).not.toHaveBeenCalled();
    expect(store.getState().cacheLimit).toBe(2 * 1024 ** 3);

    mocked.TrimCache.mockResolvedValue([a.id, b.id]);
    question.run();
    await vi.waitFor(() => expect([...store.getState().downloaded]).toEqual([c.id]));
    expect(store.getState().cacheLimit).toBe(1024 ** 3);
    expect(localStorage.getItem("cacheLimit")).toBe(String(1024 ** 3));
  });

  test("a limit that deletes nothing applies at once", async () => {
    mocked.TrimPreview.mockResolvedValue({ ids: [], bytes: 0 });
    await store.getState().chooseCacheLimit(0);
    expect(store.getState().confirm).toBeNull();
    expect(store.getState().cacheLimit).toBe(0);
    expect(mocked.TrimCache).toHaveBeenCalledWith(0);
  });

  test("the limit already set asks nothing of the backend", async () => {
    await store.getState().chooseCacheLimit(2 * 1024 ** 3);
    expect(mocked.TrimPreview).not.toHaveBeenCalled();
    expect(mocked.TrimCache).not.toHaveBeenCalled();
  });

  test("when the backend can't tell what would go, nothing changes and it says so", async () => {
    mocked.TrimPreview.mockRejectedValue("Failed to fetch");
    await store.getState().chooseCacheLimit(1024 ** 3);
    expect(store.getState().notice).toBe("Couldn't free up space: Failed to fetch");
    expect(store.getState().cacheLimit).toBe(2 * 1024 ** 3);
    expect(store.getState().confirm).toBeNull();
  });
});

describe("playlists", () => {
  test("createPlaylist appends a playlist with a version-4 UUID", () => {
    const first = store.getState().createPlaylist("Drive");
    const second = store.getState().createPlaylist("Night");
    expect(first).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(first).not.toBe(second);
    expect(store.getState().playlists).toEqual([
      { id: first, name: "Drive", songs: [] },
      { id: second, name: "Night", songs: [] },
    ]);
  });

  test.each([
    ["the playlist on screen goes home", "p1", { kind: "home" }],
    ["another playlist keeps the view", "p2", { kind: "playlist", id: "p1" }],
  ])("deleting %s", (_, deleted, view) => {
    store.setState({
      view: { kind: "playlist", id: "p1" },
      playlists: [
        { id: "p1", name: "One", songs: [] },
        { id: "p2", name: "Two", songs: [] },
      ],
    });
    store.getState().deletePlaylist(deleted);
    expect(store.getState().view).toEqual(view);
    expect(store.getState().playlists.map((p) => p.id)).toEqual(["p1", "p2"].filter((id) => id !== deleted));
  });

  test("adding a song already in the playlist keeps its songs but builds new lists", () => {
    const other = { id: "p2", name: "Two", songs: [] };
    store.setState({ playlists: [{ id: "p1", name: "One", songs: [a] }, other] });
    const before = store.getState().playlists;
    store.getState().addToPlaylist("p1", a);
    store.getState().addToPlaylist("p1", b);
    const after = store.getState().playlists;
    expect(after).not.toBe(before);
    expect(after[0]!.songs).toEqual([a, b]);
    expect(after[1]).toBe(other);
    expect(before[0]!.songs).toEqual([a]);
  });

  test("removeFromPlaylist removes every entry of the song", () => {
    store.setState({ playlists: [{ id: "p1", name: "One", songs: [a, b, a] }] });
    store.getState().removeFromPlaylist("p1", a.id);
    expect(store.getState().playlists[0]!.songs).toEqual([b]);
  });
});

describe("shaping playlists", () => {
  test("a rename takes the trimmed name; a blank one is refused and the old name kept", () => {
    const id = store.getState().createPlaylist("Old");
    expect(store.getState().renamePlaylist(id, "  New name ")).toBe(true);
    expect(store.getState().playlists[0]!.name).toBe("New name");
    const before = store.getState().playlists;
    expect(store.getState().renamePlaylist(id, " \t")).toBe(false);
    expect(store.getState().playlists).toBe(before);
  });

  test("adding songs skips those already there and those given twice, and says how many were added", () => {
    const id = store.getState().createPlaylist("Mix");
    store.getState().addToPlaylist(id, a);
    expect(store.getState().addSongsToPlaylist(id, [a, b, c, b])).toBe(2);
    expect(store.getState().playlists[0]!.songs.map((x) => x.id)).toEqual([a.id, b.id, c.id]);
    const before = store.getState().playlists;
    expect(store.getState().addSongsToPlaylist(id, [c, a])).toBe(0);
    expect(store.getState().playlists).toBe(before);
  });

  test("songs and playlists move by position", () => {
    const id = store.getState().createPlaylist("Mix");
    store.getState().setPlaylistSongs(id, [a, b, c]);
    store.getState().movePlaylistSongs(id, [0, 1], 1);
    expect(store.getState().playlists[0]!.songs.map((x) => x.id)).toEqual([c.id, a.id, b.id]);
    const other = store.getState().createPlaylist("Other");
    store.getState().movePlaylists([1], 0);
    expect(store.getState().playlists.map((p) => p.id)).toEqual([other, id]);
  });
});

describe("step", () => {
  test.each([
    [0, +1, 1],
    [2, +1, 2],
    [0, -1, 0],
    [1, -1, 0],
    [-1, +1, 0],
  ])("from %i by %i lands on %i", (index, offset, expected) => {
    store.setState({ queue: [a, b, c], index });
    store.getState().step(offset);
    expect(store.getState().index).toBe(expected);
  });
});

test("setPlaying tells subscribers of a change only", () => {
  const heard: boolean[] = [];
  store.subscribe((now) => heard.push(now.playing));
  for (const playing of [true, true, false, false, true]) store.getState().setPlaying(playing);
  expect(heard).toEqual([true, false, true]);
});

describe("preferences", () => {
  const created = () => createAppStore().getState();

  test.each([
    ["download", "download"],
    ["stream", "stream"],
    ["Download", "stream"],
    [null, "stream"],
  ])("a stored playMode of %s gives %s", (stored, mode) => {
    if (stored !== null) localStorage.setItem("playMode", stored);
    expect(created().mode).toBe(mode);
  });

  test.each([
    ["1073741824", 1073741824],
    ["10737418240", 10737418240],
    ["0", 0],
    ["3000", 2147483648],
    [" 1073741824", 2147483648],
    ["1073741824.0", 2147483648],
    ["", 2147483648],
    [null, 2147483648],
  ])("a stored cacheLimit of %j gives %i", (stored, limit) => {
    if (stored !== null) localStorage.setItem("cacheLimit", stored);
    expect(created().cacheLimit).toBe(limit);
  });

  test("storage that throws gives the defaults, and writing is ignored", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    const state = created();
    expect(state.mode).toBe("stream");
    expect(state.cacheLimit).toBe(2147483648);
    state.setMode("download");
    vi.restoreAllMocks();
  });

  test("setMode stores the mode", () => {
    store.getState().setMode("download");
    expect(localStorage.getItem("playMode")).toBe("download");
    expect(store.getState().mode).toBe("download");
  });
});

describe("downloadedSongs", () => {
  test("lists known songs in the order of downloaded, leaving out unknown ids", () => {
    const state = {
      downloaded: IdSet.of([c.id, b.id, a.id]),
      known: IdMap.of([
        [a.id, a],
        [c.id, c],
      ]),
    };
    const songs = downloadedSongs(state);
    expect(songs).toEqual([c, a]);
    // The same list until either changes, so that its readers are not drawn again.
    expect(downloadedSongs({ ...state })).toBe(songs);
    expect(downloadedSongs({ ...state, downloaded: IdSet.of([a.id]) })).toEqual([a]);
  });
});

describe("downloadedSongs through a run of changes", () => {
  const many = Array.from({ length: 300 }, (_, n) => song(`s${String(n).padStart(10, "0")}`));
  const fresh = ({ downloaded, known }: ReturnType<AppStore["getState"]>) =>
    [...downloaded].flatMap((id) => (known.get(id) ? [known.get(id)!] : []));

  test("stays the list it would be if built afresh, after downloads, trims, deletions and a known-only change", async () => {
    store.setState({
      downloaded: IdSet.of([...many.slice(0, 200).map((x) => x.id), "unknown0001"]),
      known: IdMap.of(many.slice(0, 150).map((x) => [x.id, x])),
    });
    const check = () => expect(downloadedSongs(store.getState())).toEqual(fresh(store.getState()));
    check();
    mocked.DeleteDownload.mockResolvedValue(null);
    for (let n = 200; n < 240; n++) {
      // Every fifth download trims the two oldest songs on disk.
      const oldest = [...store.getState().downloaded].slice(0, 2);
      mocked.Download.mockResolvedValueOnce(n % 5 === 0 ? oldest : []);
      await store.getState().download(many[n]!);
      check();
      if (n % 7 === 0) {
        await store.getState().removeDownload(many[n - 3]!.id);
        check();
      }
    }
    // A song on disk gains its record, and one loses it, with `downloaded` unchanged.
    store.setState((s) => ({ known: s.known.with(many[160]!.id, many[160]!).without([many[100]!.id]) }));
    check();
    mocked.TrimCache.mockResolvedValue(many.slice(0, 120).map((x) => x.id));
    await store.getState().setCacheLimit(1024 ** 3);
    check();
  });

  test("earlier states keep their contents after later changes", async () => {
    mocked.Download.mockResolvedValue([a.id]);
    store.setState({ downloaded: IdSet.of([a.id]), known: IdMap.of([[a.id, a]]) });
    const before = store.getState();
    await store.getState().download(b);
    expect([...before.downloaded, ...before.known.keys()]).toEqual([a.id, a.id]);
    expect([...store.getState().downloaded]).toEqual([b.id]);
    expect(downloadedSongs(before)).toEqual([a]);
  });
});

describe("the library", () => {
  const document = JSON.stringify({
    playlists: [{ id: "p1", name: "One", songs: [a] }],
    known: { [b.id]: b },
    extra: true,
  });

  beforeEach(() => {
    vi.useFakeTimers();
    mocked.SaveLibrary.mockResolvedValue(null);
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  test("loads once, in one change, and saving the load itself does not happen", async () => {
    mocked.LoadLibrary.mockResolvedValue(document);
    mocked.Downloaded.mockResolvedValue([c.id, b.id]);
    const changes: unknown[] = [];
    store.subscribe((s) => changes.push(s));
    const load = libraryLoader(store);
    const first = load();
    expect(load()).toBe(first);
    await first;
    expect(mocked.LoadLibrary).toHaveBeenCalledOnce();
    expect(mocked.Downloaded).toHaveBeenCalledOnce();
    expect(changes).toHaveLength(1);
    const s = store.getState();
    expect(s.playlists).toEqual([{ id: "p1", name: "One", songs: [a] }]);
    expect([...s.known]).toEqual([[b.id, b]]);
    expect([...s.downloaded]).toEqual([c.id, b.id]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(mocked.SaveLibrary).not.toHaveBeenCalled();
  });

  test("changes within 250 ms become one compact save of the last state", async () => {
    mocked.LoadLibrary.mockResolvedValue(document);
    mocked.Downloaded.mockResolvedValue([]);
    await libraryLoader(store)();
    const { addToPlaylist, createPlaylist, setPlaylistSongs } = store.getState();
    addToPlaylist("p1", b);
    await vi.advanceTimersByTimeAsync(200);
    const id = createPlaylist("Two");
    await vi.advanceTimersByTimeAsync(200);
    setPlaylistSongs(id, [c]);
    await vi.advanceTimersByTimeAsync(249);
    expect(mocked.SaveLibrary).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(mocked.SaveLibrary).toHaveBeenCalledOnce();
    const song = (x: Song) =>
      `{"id":"${x.id}","title":"${x.title}","artist":"Artist","duration":200,"image":"https://img/${x.id}.jpg"}`;
    expect(savedTexts()).toEqual([
      `{"playlists":[{"id":"p1","name":"One","songs":[${song(a)},${song(b)}]},` +
        `{"id":"${id}","name":"Two","songs":[${song(c)}]}],"known":{"${b.id}":${song(b)}}}`,
    ]);
  });

  test("changes outside playlists and known save nothing", async () => {
    mocked.LoadLibrary.mockResolvedValue("");
    mocked.Downloaded.mockResolvedValue([]);
    await libraryLoader(store)();
    store.getState().setView({ kind: "search" });
    store.getState().notify("x");
    await vi.advanceTimersByTimeAsync(1000);
    expect(mocked.SaveLibrary).not.toHaveBeenCalled();
  });

  test("an empty text is an empty library, and the first change writes a new document", async () => {
    mocked.LoadLibrary.mockResolvedValue("");
    mocked.Downloaded.mockResolvedValue([]);
    await libraryLoader(store)();
    store.getState().setPlaylistSongs("none", []);
    await vi.advanceTimersByTimeAsync(250);
    expect(savedTexts()).toEqual(['{"playlists":[],"known":{}}']);
  });

  test("a completed download saves the library with the song among the known", async () => {
    mocked.LoadLibrary.mockResolvedValue("");
    mocked.Downloaded.mockResolvedValue([]);
    mocked.Download.mockResolvedValue([]);
    await libraryLoader(store)();
    await store.getState().download(a);
    await vi.advanceTimersByTimeAsync(250);
    expect(mocked.SaveLibrary).toHaveBeenCalledOnce();
    expect(JSON.parse(savedTexts()[0]!).known).toEqual({ [a.id]: a });
  });

  test("a change of the known songs alone saves the library", async () => {
    mocked.LoadLibrary.mockResolvedValue("");
    mocked.Downloaded.mockResolvedValue([]);
    await libraryLoader(store)();
    store.setState((s) => ({ known: s.known.with(b.id, b) }));
    await vi.advanceTimersByTimeAsync(250);
    expect(savedTexts()).toEqual([JSON.stringify({ playlists: [], known: { [b.id]: b } })]);
  });

  test("a change during a save is sent after it, never beside it", async () => {
    mocked.LoadLibrary.mockResolvedValue("");
    mocked.Downloaded.mockResolvedValue([]);
    const first = pending<null>();
    mocked.SaveLibrary.mockReturnValueOnce(first.promise);
    await libraryLoader(store)();
    store.getState().createPlaylist("One");
    await vi.advanceTimersByTimeAsync(250);
    expect(mocked.SaveLibrary).toHaveBeenCalledOnce();

    store.getState().createPlaylist("Two");
    await vi.advanceTimersByTimeAsync(250);
    store.getState().createPlaylist("Three");
    await vi.advanceTimersByTimeAsync(1000);
    expect(mocked.SaveLibrary).toHaveBeenCalledOnce();

    first.resolve(null);
    await vi.advanceTimersByTimeAsync(0);
    expect(mocked.SaveLibrary).toHaveBeenCalledTimes(2);
    const names = JSON.parse(savedTexts()[1]!).playlists.map((p: { name: string }) => p.name);
    expect(names).toEqual(["One", "Two", "Three"]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(mocked.SaveLibrary).toHaveBeenCalledTimes(2);
  });

  test("a failing save is not reported and the next change saves again", async () => {
    mocked.LoadLibrary.mockResolvedValue("");
    mocked.Downloaded.mockResolvedValue([]);
    mocked.SaveLibrary.mockRejectedValue("disk full");
    await libraryLoader(store)();
    store.getState().createPlaylist("One");
    await vi.advanceTimersByTimeAsync(250);
    store.getState().createPlaylist("Two");
    await vi.advanceTimersByTimeAsync(250);
    expect(mocked.SaveLibrary).toHaveBeenCalledTimes(2);
    expect(store.getState().notice).toBeNull();
  });

  const unreadable = "Couldn't read your library: ";
  test.each([
    [
      "LoadLibrary fails",
      () => mocked.LoadLibrary.mockRejectedValue("read library.json: Permission denied"),
      `${unreadable}read library.json: Permission denied`,
    ],
    ["Downloaded fails", () => mocked.Downloaded.mockRejectedValue("list failed"), null],
    ["the text is not JSON", () => mocked.LoadLibrary.mockResolvedValue("{oops"), expect.stringMatching(unreadable)],
    [
      "the document is null",
      () => mocked.LoadLibrary.mockResolvedValue("null"),
      `${unreadable}the library is not an object`,
    ],
    ["the document is a list", () => mocked.LoadLibrary.mockResolvedValue("[]"), expect.stringMatching(unreadable)],
    [
      "its playlists are not a list",
      () => mocked.LoadLibrary.mockResolvedValue('{"playlists":{}}'),
      expect.stringMatching(unreadable),
    ],
    [
      "its known songs are a list",
      () => mocked.LoadLibrary.mockResolvedValue('{"known":[]}'),
      expect.stringMatching(unreadable),
    ],
  ])("a failed load (%s) keeps the store empty, says so and never saves", async (_, arrange, notice) => {
    mocked.LoadLibrary.mockResolvedValue(document);
    mocked.Downloaded.mockResolvedValue([a.id]);
    arrange();
    await expect(libraryLoader(store)()).rejects.toBeDefined();
    expect(store.getState().notice).toEqual(notice);
    expect(store.getState().playlists).toEqual([]);
    expect(store.getState().downloaded.size).toBe(0);
    store.getState().createPlaylist("One");
    await vi.advanceTimersByTimeAsync(1000);
    expect(mocked.SaveLibrary).not.toHaveBeenCalled();
  });

  test("a damaged playlist or song is left out, the rest kept with what this build does not know, and it says so once", async () => {
    const doubtful = [{ track: { uri: "u", title: "T", artist: "A", duration: 1 }, song: c }];
    mocked.LoadLibrary.mockResolvedValue(
      JSON.stringify({
        playlists: [
          { id: "p1", name: "Without songs" },
          { id: "p2", name: "Mixed", songs: [a, { id: "x", title: 3 }, null, b], doubtful, 'odd "key"': 1 },
          { name: "No id", songs: [] },
          { id: "p2", name: "Same id again", songs: [] },
          "not a playlist",
        ],
        known: { [a.id]: a, [b.id]: c, ddddddddddd: { id: "ddddddddddd" } },
      }),
    );
    mocked.Downloaded.mockResolvedValue([a.id]);
    const notices: (string | null)[] = [];
    store.subscribe((state, previous) => state.notice !== previous.notice && notices.push(state.notice));
    await libraryLoader(store)();

    expect(notices).toEqual(["Couldn't read all of your library: left out 3 playlists and 4 songs that were damaged"]);
    const s = store.getState();
    expect(s.playlists.map((p) => [p.id, p.songs.map((x) => x.id)])).toEqual([
      ["p1", []],
      ["p2", [a.id, b.id]],
    ]);
    expect([...s.known]).toEqual([[a.id, a]]);

    store.getState().createPlaylist("New");
    await vi.advanceTimersByTimeAsync(250);
    const saved = JSON.parse(savedTexts()[0]!);
    expect(saved.playlists[1]).toEqual({ id: "p2", name: "Mixed", songs: [a, b], doubtful, 'odd "key"': 1 });
  });

  test("a sound library says nothing", async () => {
    mocked.LoadLibrary.mockResolvedValue(document);
    mocked.Downloaded.mockResolvedValue([]);
    await libraryLoader(store)();
    expect(store.getState().notice).toBeNull();
  });

  test("missing or null members count as empty", async () => {
    mocked.LoadLibrary.mockResolvedValue('{"playlists":null}');
    mocked.Downloaded.mockResolvedValue([]);
    await libraryLoader(store)();
    expect(store.getState().playlists).toEqual([]);
    expect(store.getState().known.size).toBe(0);
  });
});
