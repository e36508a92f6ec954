import { describe, expect, test } from "vitest";
import type { Song } from "../store/records";
import { initialStepping, stepping, type SteppingEvent, type SteppingState } from "./stepping";

const song = (id: string): Song => ({ id, title: `Title ${id}`, artist: "", duration: 60, image: "" });
const [a, b, c] = [song("a"), song("b"), song("c")];
const queue = [a, b, c];
const showing = (overrides: Partial<SteppingState> = {}): SteppingState => ({
  ...initialStepping(),
  currentId: "a",
  currentTurn: 1,
  ...overrides,
});
const pendingB = { token: 1, offset: 1, queue, index: 0 };
const aheadB = { id: "b", playable: false, token: 1 };
const stepTo = (target: Song | undefined, stream = true): SteppingEvent => ({
  type: "step",
  offset: 1,
  target,
  stream,
  queue,
  index: 0,
});

describe("stepping", () => {
  const cases: [string, SteppingState, SteppingEvent, Partial<SteppingState>, unknown[]][] = [
    [
      "a streamed step hands the song to the element and gives the store a deadline",
      showing(),
      stepTo(b),
      { ahead: aheadB, pending: pendingB, steps: 1 },
      [{ type: "pause" }, { type: "play", song: b }, { type: "storeDeadline", token: 1 }],
    ],
    [
      "a step in download mode, to the same song, or past the end is the store's alone",
      showing({ resumeAt: 12 }),
      stepTo(b, false),
      { resumeAt: undefined, pending: undefined },
      [{ type: "storeStep", offset: 1 }],
    ],
    ["a step to the song shown", showing(), stepTo(a), { pending: undefined }, [{ type: "storeStep", offset: 1 }]],
    ["a step past the end", showing(), stepTo(undefined), { pending: undefined }, [{ type: "storeStep", offset: 1 }]],
    [
      "a step while another is pending settles that one first, then steps anew",
      showing({ ahead: aheadB, pending: pendingB, steps: 1 }),
      stepTo(c),
      { pending: pendingB },
      [{ type: "settle", then: { type: "step", offset: 1 } }],
    ],
    [
      "the step reaches the store when its order is unchanged, then the song ahead is checked",
      showing({ ahead: aheadB, pending: pendingB, steps: 1 }),
      { type: "reachStore", token: 1, queue, index: 0 },
      { pending: undefined, ahead: aheadB },
      [{ type: "clearStoreDeadline" }, { type: "storeStep", offset: 1 }, { type: "checkClaimed", token: 1 }],
    ],
    [
      "an order replaced meanwhile is not stepped again",
      showing({ ahead: aheadB, pending: pendingB, steps: 1 }),
      { type: "reachStore", token: 1, queue: [c], index: 0 },
      { pending: undefined },
      [{ type: "clearStoreDeadline" }, { type: "checkClaimed", token: 1 }],
    ],
    [
      "a late answer for an older step changes nothing",
      showing({ ahead: { ...aheadB, token: 2 }, pending: { ...pendingB, token: 2 }, steps: 2 }),
      { type: "reachStore", token: 1, queue, index: 0 },
      { pending: { ...pendingB, token: 2 } },
      [],
    ],
    [
      "a song ahead that the store's change did not claim is followed anew",
      showing({ ahead: aheadB, steps: 1 }),
      { type: "claimed", token: 1 },
      { ahead: undefined, currentId: undefined },
      [{ type: "refollow" }],
    ],
    [
      "the store's new song, claimed from ahead, goes on where the element is",
      showing({ ahead: { ...aheadB, playable: true }, steps: 1, pending: undefined }),
      { type: "follow", song: b, turn: 1, stream: true, next: "c" },
      { ahead: undefined, currentId: "b", starts: 1, toPrepare: "c" },
      [{ type: "showStart", song: b, ahead: { playable: true } }],
    ],
    [
      "a new song in download mode waits for its download",
      showing(),
      { type: "follow", song: b, turn: 1, stream: false },
      { currentId: "b", starts: 1, toPrepare: undefined },
      [{ type: "pause" }, { type: "showStart", song: b, ahead: undefined }, { type: "download", song: b, start: 1 }],
    ],
    ["the same song at the same turn plays on", showing(), { type: "follow", song: a, turn: 1, stream: true }, {}, []],
    [
      "a song kept from the last run waits paused at its place",
      { ...initialStepping(30) },
      { type: "follow", song: a, turn: 0, stream: true },
      { currentId: "a", currentTurn: 0, resumeAt: 30, starts: 0 },
      [{ type: "showPaused", song: a, position: 30 }],
    ],
    [
      "no song left: the element stops and any start under way is void",
      showing({ starts: 3 }),
      { type: "follow", song: undefined, turn: 2, stream: true },
      { currentId: undefined, currentTurn: 2, starts: 4 },
      [{ type: "pause" }],
    ],
    [
      "a download's answer for the start under way plays the song",
      showing({ starts: 2 }),
      { type: "downloaded", start: 2, song: a, onDisk: true },
      {},
      [{ type: "play", song: a }],
    ],
    [
      "a failed download moves on",
      showing({ starts: 2 }),
      { type: "downloaded", start: 2, song: a, onDisk: false },
      {},
      [{ type: "showLoaded" }, { type: "step", offset: 1 }],
    ],
    [
      "a late download answer changes nothing",
      showing({ starts: 3 }),
      { type: "downloaded", start: 2, song: a, onDisk: true },
      {},
      [],
    ],
    [
      "an error names the song and moves on",
      showing(),
      { type: "error", song: a },
      {},
      [
        { type: "showLoaded" },
        { type: "notify", text: `Couldn't play "Title a", skipping` },
        { type: "step", offset: 1 },
      ],
    ],
    [
      "an error while a step is pending settles it first",
      showing({ ahead: aheadB, pending: pendingB, steps: 1 }),
      { type: "error", song: a },
      { pending: pendingB },
      [{ type: "settle", then: { type: "error" } }],
    ],
    ["an error with no song left is ignored", showing(), { type: "error", song: undefined }, {}, []],
    ["a song's end moves on", showing(), { type: "ended", repeatOne: false }, {}, [{ type: "step", offset: 1 }]],
    [
      "a song's end under repeat one plays it again",
      showing(),
      { type: "ended", repeatOne: true },
      {},
      [{ type: "restart" }],
    ],
    [
      "the element playing a step ahead lets the store hear of it in the next task",
      showing({ ahead: aheadB, pending: pendingB, steps: 1 }),
      { type: "playing" },
      { pending: pendingB },
      [{ type: "reachStoreLater", token: 1 }],
    ],
    [
      "the element playing the shown song prepares the next one once",
      showing({ toPrepare: "b" }),
      { type: "playing" },
      { toPrepare: undefined },
      [{ type: "prepareStream", id: "b" }],
    ],
    [
      "readings of a song ahead are not shown",
      showing({ ahead: aheadB, seekOnLoad: 5 }),
      { type: "loadedmetadata" },
      { seekOnLoad: 5 },
      [],
    ],
    [
      "a kept place is sought once the length is known",
      showing({ seekOnLoad: 5 }),
      { type: "loadedmetadata" },
      { seekOnLoad: undefined },
      [{ type: "showDuration" }, { type: "seekElement", seconds: 5 }],
    ],
    [
      "Play on a song at its kept place starts it and seeks there when it loads",
      showing({ resumeAt: 30 }),
      { type: "resume", song: a, stream: true, next: "b" },
      { resumeAt: undefined, seekOnLoad: 30, starts: 1, toPrepare: "b" },
      [
        { type: "pause" },
        { type: "showStart", song: a, ahead: undefined },
        { type: "play", song: a },
        { type: "showPosition", seconds: 30 },
      ],
    ],
    [
      "a seek on a song at its kept place moves the place",
      showing({ resumeAt: 30 }),
      { type: "seek", seconds: 10, song: a },
      { resumeAt: 10 },
      [{ type: "showPaused", song: a, position: 10 }],
    ],
    [
      "letting go voids the start and the step under way",
      showing({ ahead: aheadB, pending: pendingB, starts: 1 }),
      { type: "dispose" },
      { pending: undefined, starts: 2 },
      [{ type: "clearStoreDeadline" }],
    ],
  ];

  test.each(cases)("%s", (_, before, event, after, effects) => {
    const { state, effects: applied } = stepping(before, event);
    expect(state).toEqual({ ...before, ...after });
    expect(applied).toEqual(effects);
  });

  test("canplay marks the song ahead playable, or shows the shown one loaded", () => {
    expect(stepping(showing({ ahead: aheadB }), { type: "canplay" })).toEqual({
      state: showing({ ahead: { ...aheadB, playable: true } }),
      effects: [],
    });
    expect(stepping(showing(), { type: "canplay" }).effects).toEqual([{ type: "showLoaded" }]);
  });
});
