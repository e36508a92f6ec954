import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { appStore } from "../store/appStore";
import * as backend from "../store/backend";
import type { Song } from "../store/records";
import { nextTask } from "../store/slices";
import { resetAppStore } from "../test/resetAppStore";
import { seedStore } from "../test/seedStore";
import { createPlayback, storeDelayLimit, type MediaElement, type Playback } from "./playback";

vi.mock("../store/backend");

/** An audio element that does what it is told at once and reports it. */
class FakeAudio extends EventTarget {
  src = "";
  currentTime = 0;
  duration = Number.NaN;
  volume = 1;
  paused = true;
  play = vi.fn(async () => {
    this.paused = false;
    this.emit("play");
  });
  pause = vi.fn(() => {
    if (this.paused) return;
    this.paused = true;
    this.emit("pause");
  });
  emit(name: string) {
    this.dispatchEvent(new Event(name));
  }
}

const song = (n: number): Song => ({
  id: `song${n}`.padEnd(11, "_"),
  title: `Song ${n}`,
  artist: `Artist ${n}`,
  duration: 100 + n,
  image: `https://img/${n}.jpg`,
});
const [one, two, three, four] = [song(1), song(2), song(3), song(4)];

class MemoryStorage {
  items = new Map<string, string>();
  getItem = (key: string) => this.items.get(key) ?? null;
  setItem = (key: string, value: string) => void this.items.set(key, value);
}

let audio: FakeAudio;
let storage: MemoryStorage;
let playback: Playback;
const prepareStream = vi.fn(async (_id: string) => null);

function start(options: { volume?: string } = {}) {
  if (options.volume !== undefined) storage.setItem("volume", options.volume);
  playback = createPlayback(audio as unknown as MediaElement, {
    prepareStream,
    storage: storage as unknown as Storage,
  });
}

const playQueue = (queue: Song[], index: number) => appStore.getState().playQueue(queue, index);
const index = () => appStore.getState().index;
const flush = () => new Promise((done) => setTimeout(done, 0));
/** Lets what the player leaves to a task of its own happen: a step's change
 * of the store, the call that prepares the next song. */
const afterTask = () => nextTask();
/** The element reports that the song it was given plays; a step's song
 * reaches the store in the task after. */
async function plays() {
  audio.emit("playing");
  await afterTask();
}

beforeEach(() => {
  resetAppStore();
  vi.clearAllMocks();
  audio = new FakeAudio();
  storage = new MemoryStorage();
});
afterEach(() => playback.dispose());

describe("in stream mode", () => {
  beforeEach(() => appStore.setState({ mode: "stream" }));

  test("a queue of three started at the first plays it and, once it plays, prepares the second", async () => {
    start();
    playQueue([one, two, three], 0);
    expect(audio.src).toBe(`/audio/${one.id}`);
    expect(audio.play).toHaveBeenCalledOnce();
    expect(playback.state.getState()).toMatchObject({ loading: true, time: 0, duration: one.duration });
    expect(prepareStream).not.toHaveBeenCalled();
    audio.emit("canplay");
    audio.emit("playing");
    expect(playback.state.getState().loading).toBe(false);
    await afterTask();
    expect(prepareStream.mock.calls).toEqual([[two.id]]);
    // Playing again after a pause prepares nothing more.
    audio.emit("playing");
    await afterTask();
    expect(prepareStream).toHaveBeenCalledOnce();
  });

  test("a song skipped before it plays leaves its next song unprepared", async () => {
    start();
    playQueue([one, two, three], 0);
    playQueue([one, two, three], 2);
    audio.emit("playing");
    await afterTask();
    expect(prepareStream).not.toHaveBeenCalled();
  });

  test("a downloaded next song is not prepared, and the last song prepares nothing", async () => {
    seedStore({ downloaded: [two] });
    start();
    playQueue([one, two, three], 0);
    audio.emit("playing");
    playQueue([one, two, three], 2);
    audio.emit("playing");
    await afterTask();
    expect(audio.src).toBe(`/audio/${three.id}`);
    expect(prepareStream).not.toHaveBeenCalled();
  });

  test("a failing preparation is ignored", async () => {
    prepareStream.mockRejectedValueOnce("bad id");
    start();
    playQueue([one, two], 0);
    audio.emit("playing");
    await afterTask();
    await flush();
    expect(prepareStream).toHaveBeenCalledOnce();
    expect(appStore.getState().notice).toBeNull();
  });

  test("the same song at the current position keeps playing where it is", () => {
    start();
    playQueue([one, two], 0);
    audio.currentTime = 42;
    playQueue([one, three, two], 0);
    expect(audio.play).toHaveBeenCalledOnce();
    expect(audio.currentTime).toBe(42);
    expect(audio.paused).toBe(false);
  });

  test("an audio error skips with a notice; on the last song nothing more plays", async () => {
    start();
    playQueue([one, two], 0);
    audio.emit("error");
    expect(appStore.getState().notice).toBe('Couldn\'t play "Song 1", skipping');
    expect(audio.src).toBe(`/audio/${two.id}`);
    await afterTask();
    audio.emit("error");
    expect(appStore.getState().notice).toBe('Couldn\'t play "Song 2", skipping');
    expect(index()).toBe(1);
    expect(audio.play).toHaveBeenCalledTimes(2);
    expect(playback.state.getState().loading).toBe(false);
  });

  test("the end of a song starts the next; the end of the last stays", async () => {
    start();
    playQueue([one, two], 0);
    audio.emit("ended");
    await plays();
    expect(index()).toBe(1);
    audio.emit("ended");
    await plays();
    expect(index()).toBe(1);
    expect(audio.play).toHaveBeenCalledTimes(2);
  });

  test("a step gives the element its song at once and the store the song once it plays, without starting it again", async () => {
    start();
    playQueue([one, two, three], 0);
    playback.next();
    expect(audio.src).toBe(`/audio/${two.id}`);
    await afterTask();
    expect(index()).toBe(0);
    await plays();
    expect(index()).toBe(1);
    expect(audio.play).toHaveBeenCalledTimes(2);
    await afterTask();
    expect(prepareStream.mock.calls).toEqual([[three.id]]);
  });

  test("a step's song that has not played within the limit reaches the store then, shown loading", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      start();
      playQueue([one, two], 0);
      playback.next();
      vi.advanceTimersByTime(storeDelayLimit - 1);
      expect(index()).toBe(0);
      vi.advanceTimersByTime(1);
      expect(index()).toBe(1);
      expect(playback.state.getState()).toMatchObject({ loading: true, time: 0, duration: two.duration });
      expect(audio.play).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });

  test("the element's readings for a step's song wait for the store, then show what the element knows", async () => {
    start();
    playQueue([one, two], 0);
    audio.currentTime = 50;
    audio.emit("timeupdate");
    playback.next();
    audio.currentTime = 0.2;
    audio.duration = 180.5;
    audio.emit("timeupdate");
    audio.emit("loadedmetadata");
    audio.emit("canplay");
    // The bar still shows the song before the step, as it was.
    expect(playback.state.getState()).toMatchObject({ time: 50, duration: one.duration });
    await plays();
    expect(playback.state.getState()).toMatchObject({ time: 0.2, duration: 180.5, loading: false });
  });

  test("an error of a step's song names that song and moves on", () => {
    start();
    playQueue([one, two, three], 0);
    playback.next();
    audio.emit("error");
    expect(appStore.getState().notice).toBe('Couldn\'t play "Song 2", skipping');
    expect(audio.src).toBe(`/audio/${three.id}`);
  });

  test("two steps before the store hears of the first move two songs on", async () => {
    start();
    playQueue([one, two, three], 0);
    playback.next();
    playback.next();
    expect(audio.src).toBe(`/audio/${three.id}`);
    await plays();
    expect(index()).toBe(2);
    expect(audio.src).toBe(`/audio/${three.id}`);
    expect(audio.play).toHaveBeenCalledTimes(3);
  });

  test("an element that can play before the store hears of the step is not shown as loading", async () => {
    start();
    playQueue([one, two], 0);
    playback.next();
    audio.emit("canplay");
    await plays();
    expect(index()).toBe(1);
    expect(playback.state.getState().loading).toBe(false);
  });

  test.each([
    // Shuffled, every other song of the list comes after the current one.
    ["shuffle turned on", () => appStore.getState().setShuffle(true), [three, one], true],
    ["a song added to the queue", () => appStore.getState().addToQueue([four]), [four, three], false],
    ["a song played next", () => appStore.getState().playNext([four]), [four, three], false],
  ])(
    "a step is kept when the order changes before the store hears of it (%s)",
    async (_, change, upcoming, anyOrder) => {
      start();
      playQueue([one, two, three], 0);
      playback.next();
      change();
      await plays();
      const { queue, index } = appStore.getState();
      expect(queue[index]).toEqual(two);
      expect(audio.src).toBe(`/audio/${two.id}`);
      // The element was not told to start the step's song again.
      expect(audio.play).toHaveBeenCalledTimes(2);
      const after = queue.slice(index + 1);
      expect(anyOrder ? new Set(after) : after).toEqual(anyOrder ? new Set(upcoming) : upcoming);
    },
  );

  test.each([
    ["another song", [three, one], three],
    ["the song that played before the step", [one, three], one],
  ])("a queue replaced before the store hears of a step (%s) is what plays", async (_, queue, playing) => {
    start();
    playQueue([one, two], 0);
    audio.emit("ended");
    playQueue(queue, 0);
    await afterTask();
    expect(index()).toBe(0);
    expect(audio.src).toBe(`/audio/${playing.id}`);
    // The first song, the step's song, and once more what the queue holds.
    expect(audio.play).toHaveBeenCalledTimes(3);
  });
});

describe("in download mode", () => {
  beforeEach(() => appStore.setState({ mode: "download" }));

  test("a downloaded song starts at once without a backend download", async () => {
    seedStore({ downloaded: [one] });
    start();
    playQueue([one, two], 0);
    await flush();
    expect(backend.Download).not.toHaveBeenCalled();
    expect(audio.src).toBe(`/audio/${one.id}`);
    expect(prepareStream).not.toHaveBeenCalled();
  });

  test("the song downloads first, then plays", async () => {
    let finish!: (removed: string[]) => void;
    vi.mocked(backend.Download).mockReturnValueOnce(new Promise((done) => (finish = done)));
    start();
    playQueue([one, two], 0);
    expect(audio.play).not.toHaveBeenCalled();
    expect(playback.state.getState().loading).toBe(true);
    finish([]);
    await flush();
    expect(audio.src).toBe(`/audio/${one.id}`);
    expect(audio.play).toHaveBeenCalledOnce();
    expect(prepareStream).not.toHaveBeenCalled();
  });

  test("a failed download shows its notice and the next song starts; on the last nothing plays", async () => {
    vi.mocked(backend.Download).mockRejectedValue("Video unavailable");
    const notices: (string | null)[] = [];
    appStore.subscribe((now, before) => now.notice !== before.notice && notices.push(now.notice));
    start();
    playQueue([one, two], 0);
    await flush();
    expect(notices).toEqual([
      'Couldn\'t download "Song 1": Video unavailable',
      'Couldn\'t download "Song 2": Video unavailable',
    ]);
    expect(index()).toBe(1);
    expect(audio.play).not.toHaveBeenCalled();
    expect(playback.state.getState().loading).toBe(false);
  });

  test("a download that answers after the song changed is ignored", async () => {
    const answers: ((removed: string[]) => void)[] = [];
    vi.mocked(backend.Download).mockImplementation(() => new Promise((done) => answers.push(done)));
    start();
    playQueue([one, two], 0);
    playQueue([one, two], 1);
    answers[1]!([]);
    await flush();
    answers[0]!([]);
    await flush();
    expect(audio.play).toHaveBeenCalledOnce();
    expect(audio.src).toBe(`/audio/${two.id}`);
  });

  test("a mode change applies from the next song on", async () => {
    vi.mocked(backend.Download).mockResolvedValue([]);
    start();
    playQueue([one, two], 0);
    appStore.getState().setMode("stream");
    await flush();
    expect(backend.Download).toHaveBeenCalledOnce();
    playQueue([one, two], 1);
    expect(backend.Download).toHaveBeenCalledOnce();
    expect(audio.src).toBe(`/audio/${two.id}`);
  });
});

describe("controls", () => {
  beforeEach(() => {
    appStore.setState({ mode: "stream" });
    start();
    playQueue([one, two, three], 1);
    audio.emit("canplay");
  });

  test.each([
    [5, 1, 0],
    [3.5, 1, 0],
    [2, 0, 2],
  ])("Previous at %s s on the second song: index %i, position %s", async (position, expectedIndex, expectedTime) => {
    audio.currentTime = position;
    playback.previous();
    await plays();
    expect(index()).toBe(expectedIndex);
    if (expectedIndex === 1) expect(audio.currentTime).toBe(expectedTime);
  });

  test("Previous on the first song within 3 seconds does nothing", () => {
    playQueue([one, two, three], 0);
    audio.currentTime = 1;
    playback.previous();
    expect(index()).toBe(0);
    expect(audio.currentTime).toBe(1);
  });

  test("the toggle pauses and plays, and does nothing while loading", () => {
    playback.toggle();
    expect(audio.pause).toHaveBeenCalled();
    expect(appStore.getState().playing).toBe(false);
    playback.toggle();
    expect(appStore.getState().playing).toBe(true);
    playQueue([one, two, three], 2);
    const plays = audio.play.mock.calls.length;
    playback.toggle();
    playback.toggle();
    expect(audio.play).toHaveBeenCalledTimes(plays);
  });

  test("a refusal to play is ignored and playing stays false", async () => {
    audio.play.mockRejectedValueOnce(new DOMException("no gesture", "NotAllowedError"));
    audio.pause();
    playback.toggle();
    await flush();
    expect(appStore.getState().playing).toBe(false);
  });

  test("a pause reported after the element started again changes nothing", () => {
    const notified = vi.fn();
    const stop = appStore.subscribe(notified);
    audio.emit("pause");
    stop();
    expect(appStore.getState().playing).toBe(true);
    expect(notified).not.toHaveBeenCalled();
  });

  test("the element's events drive time, length and playing", () => {
    audio.currentTime = 12.5;
    audio.emit("timeupdate");
    audio.duration = 201.3;
    audio.emit("loadedmetadata");
    expect(playback.state.getState()).toMatchObject({ time: 12.5, duration: 201.3 });
    playback.seek(150);
    expect(audio.currentTime).toBe(150);
  });
});

describe("volume", () => {
  test("starts at the stored level, 0.8 when none or unreadable, and stores it at once", () => {
    for (const [stored, level] of [
      [undefined, 0.8],
      ["0.35", 0.35],
      ["0", 0],
      ["loud", 0.8],
      ["7", 0.8],
    ] as const) {
      storage = new MemoryStorage();
      audio = new FakeAudio();
      start(stored === undefined ? {} : { volume: stored });
      expect(audio.volume).toBe(level);
      expect(storage.getItem("volume")).toBe(String(level));
      playback.dispose();
    }
    start();
  });

  test("muting silences the element but never stores 0; moving the slider unmutes", () => {
    start({ volume: "0.6" });
    playback.toggleMute();
    expect(audio.volume).toBe(0);
    expect(storage.getItem("volume")).toBe("0.6");
    playback.setVolume(0.3);
    expect(playback.state.getState().muted).toBe(false);
    expect(audio.volume).toBe(0.3);
    expect(storage.getItem("volume")).toBe("0.3");
  });
});

describe("a song already on its way to disk, in download mode", () => {
  beforeEach(() => appStore.setState({ mode: "download" }));

  test.each([
    ["arrives and plays", [] as string[], `/audio/${song(1).id}`, 0],
    ["fails and the next song starts", undefined, `/audio/${song(2).id}`, 1],
  ])("is waited for: it %s", async (_, removed, source, finalIndex) => {
    let finish!: (removed: string[]) => void;
    let fail!: (reason: string) => void;
    vi.mocked(backend.Download)
      .mockReturnValueOnce(new Promise((done, refuse) => ((finish = done), (fail = refuse))))
      .mockResolvedValue([]);
    void appStore.getState().download(one, true); // the playlist's own download
    start();
    playQueue([one, two], 0);
    await flush();
    expect(index()).toBe(0);
    expect(audio.play).not.toHaveBeenCalled();
    if (removed) finish(removed);
    else fail("Video unavailable");
    await flush();
    await flush();
    expect(index()).toBe(finalIndex);
    expect(audio.src).toBe(source);
  });
});

describe("repeat and the same song twice", () => {
  beforeEach(() => appStore.setState({ mode: "stream" }));

  test("on repeat one the end plays the song again, while Next moves on", async () => {
    appStore.getState().setRepeat("one");
    start();
    playQueue([one, two], 0);
    audio.currentTime = 101;
    const calls = audio.play.mock.calls.length;
    audio.emit("ended");
    expect(index()).toBe(0);
    expect(audio.currentTime).toBe(0);
    expect(audio.play).toHaveBeenCalledTimes(calls + 1);
    playback.next();
    await plays();
    expect(index()).toBe(1);
  });

  test("the same song next in the list starts again at the end of the first", async () => {
    start();
    playQueue([one, one], 0);
    audio.emit("canplay");
    audio.currentTime = 100;
    audio.emit("ended");
    await plays();
    expect(index()).toBe(1);
    expect(audio.pause).toHaveBeenCalled();
    expect(audio.play).toHaveBeenCalledTimes(2);
  });
});

describe("a song kept from the last run", () => {
  beforeEach(() => appStore.setState({ mode: "stream" }));

  test("shows paused at its position without fetching; Play starts it there", () => {
    appStore.getState().playQueue([one, two], 0);
    playback = createPlayback(audio as unknown as MediaElement, {
      prepareStream,
      storage: storage as unknown as Storage,
      resumeAt: 42,
    });
    expect(audio.src).toBe("");
    expect(playback.state.getState()).toMatchObject({ time: 42, duration: one.duration, loading: false });
    playback.seekBy(5);
    expect(playback.state.getState().time).toBe(47);
    playback.toggle();
    expect(audio.src).toBe(`/audio/${one.id}`);
    expect(audio.play).toHaveBeenCalledOnce();
    audio.duration = 101;
    audio.emit("loadedmetadata");
    expect(audio.currentTime).toBe(47);
  });
});
