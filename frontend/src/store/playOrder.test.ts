import { describe, expect, test } from "vitest";
import type { Song } from "./records";
import {
  addToQueue,
  canStepForward,
  clearQueued,
  emptyOrder,
  endedAction,
  historyLimit,
  jumpTo,
  moveEntry,
  nextRepeat,
  playList,
  playNext,
  queueFor,
  queuedEntry,
  removeEntry,
  setRepeat,
  setShuffle,
  songAfterStep,
  step,
  type PlayOrder,
  type Repeat,
} from "./playOrder";

const song = (name: string): Song => ({ id: name.padEnd(11, "_"), title: name, artist: "", duration: 60, image: "" });
const songs = (names: string) => names.split(" ").map(song);
const list = songs("a b c d e");

/** Always picks the first of the remaining items: a shuffle of 0 1 2 3
 * gives 1 2 3 0, a fixed order that differs from the list's. */
const firstPick = () => 0;

/** The order as text: played songs, the current one in brackets, queued
 * ones marked with +, then the rest of the list. */
function shown(order: PlayOrder): string {
  return order.queue
    .map((s, i) =>
      i === order.index
        ? `[${s.title}]`
        : i > order.index && order.origins[i] === queuedEntry
          ? `+${s.title}`
          : s.title,
    )
    .join(" ");
}

function started(at = 0, options: { shuffle?: boolean; repeat?: Repeat } = {}): PlayOrder {
  const settings = { ...emptyOrder, shuffle: options.shuffle ?? false, repeat: options.repeat ?? "off" };
  return playList(settings, list, at, "Mix", firstPick);
}

type Change = (order: PlayOrder) => PlayOrder;
const next: Change = (o) => step(o, 1, firstPick);
const back: Change = (o) => step(o, -1, firstPick);
const queue =
  (names: string): Change =>
  (o) =>
    addToQueue(o, songs(names));
const upNext =
  (names: string): Change =>
  (o) =>
    playNext(o, songs(names));
const shuffle =
  (on: boolean): Change =>
  (o) =>
    setShuffle(o, on, firstPick);
const repeat =
  (mode: Repeat): Change =>
  (o) =>
    setRepeat(o, mode);
const run = (order: PlayOrder, changes: Change[]) => changes.reduce((o, change) => change(o), order);

describe("the order songs play in", () => {
  test.each<[string, PlayOrder, Change[], string]>([
    ["a list plays from the chosen song", started(2), [], "a b [c] d e"],
    ["queued songs come before the rest of the list", started(), [queue("x y")], "[a] +x +y b c d e"],
    ["a later Add to queue goes after the earlier ones", started(), [queue("x"), queue("y")], "[a] +x +y b c d e"],
    ["Play next goes before Add to queue", started(), [queue("x"), upNext("p")], "[a] +p +x b c d e"],
    ["selected songs keep their list order", started(), [upNext("p q")], "[a] +p +q b c d e"],
    ["the queued songs play, then the list", started(), [queue("x"), next, next], "a x [b] c d e"],
    [
      "a new list keeps the queued songs first",
      started(),
      [queue("x"), (o) => playList(o, songs("m n"), 0, "Other", firstPick)],
      "[m] +x n",
    ],
    [
      "shuffle keeps the current song and the queued ones first",
      started(1),
      [queue("x"), shuffle(true)],
      "a [b] +x c d e a",
    ],
    ["shuffle from the start reorders every other song", started(0, { shuffle: true }), [], "[a] c d e b"],
    [
      "shuffle off goes back to the list's order from the current song",
      started(0, { shuffle: true }),
      [next, shuffle(false)],
      "a [c] d e",
    ],
    [
      "shuffle off after a queued song follows the last list song",
      started(1),
      [queue("x"), next, shuffle(true), shuffle(false)],
      "a b [x] c d e",
    ],
    ["on the last song Next does nothing", started(4), [next], "a b c d [e]"],
    ["repeat all wraps to the list's start", started(4, { repeat: "all" }), [next], "a b c d e [a] b c d e"],
    [
      "repeat all wraps a shuffled list in a fresh order",
      started(0, { repeat: "all", shuffle: true }),
      [next, next, next, next, next],
      "a c d e b [b] c d e a",
    ],
    [
      "repeat all plays queued songs before wrapping",
      started(4, { repeat: "all" }),
      [queue("x"), next, next],
      "a b c d e x [a] b c d e",
    ],
    ["repeat all turned on at the last song wraps", started(4), [repeat("all"), next], "a b c d e [a] b c d e"],
    ["repeat one still lets Next move on", started(0, { repeat: "one" }), [next], "a [b] c d e"],
    [
      "Previous walks back through what played, shuffled",
      started(0, { shuffle: true }),
      [next, next, back],
      "a [c] d e b",
    ],
    ["Previous on the first song does nothing", started(), [back], "[a] b c d e"],
    ["the queued song left by Previous is queued again", started(), [queue("x"), next, back], "[a] +x b c d e"],
  ])("%s", (_, order, changes, expected) => {
    expect(shown(run(order, changes))).toBe(expected);
  });

  test("queueing with nothing playing plays the queued songs", () => {
    expect(shown(addToQueue(emptyOrder, songs("x y")))).toBe("[x] +y");
    expect(shown(playNext(emptyOrder, songs("x y")))).toBe("[x] +y");
    expect(canStepForward({ ...addToQueue(emptyOrder, songs("x")), repeat: "all" })).toBe(false);
  });
});

describe("Next on the last song", () => {
  test.each<[Repeat, boolean, string | undefined]>([
    ["off", false, undefined],
    ["all", true, "a"],
    ["one", false, undefined],
  ])("with repeat %s, Next is offered: %s, and leads to %s", (mode, offered, nextTitle) => {
    const order = started(4, { repeat: mode });
    expect(canStepForward(order)).toBe(offered);
    expect(songAfterStep(order, 1)?.title).toBe(nextTitle);
  });

  test("before the last song the next entry is known whatever the mode", () => {
    expect(songAfterStep(run(started(), [queue("x")]), 1)?.title).toBe("x");
  });
});

test.each<[Repeat, "replay" | "next"]>([
  ["one", "replay"],
  ["all", "next"],
  ["off", "next"],
])("the end of a song on repeat %s: %s", (mode, action) => {
  expect(endedAction(mode)).toBe(action);
});

test("repeat cycles off, all, one", () => {
  expect([nextRepeat("off"), nextRepeat("all"), nextRepeat("one")]).toEqual(["all", "one", "off"]);
});

describe("editing what comes next", () => {
  const order = run(started(), [queue("x y z")]); // [a] +x +y +z b c d e
  test.each<[string, Change, string]>([
    ["removing a queued song", (o) => removeEntry(o, 2), "[a] +x +z b c d e"],
    ["removing a list song", (o) => removeEntry(o, 5), "[a] +x +y +z b d e"],
    ["the current song cannot be removed", (o) => removeEntry(o, 0), "[a] +x +y +z b c d e"],
    ["moving a queued song down", (o) => moveEntry(o, 1, 3), "[a] +y +z +x b c d e"],
    ["moving a list song up", (o) => moveEntry(o, 6, 5), "[a] +x +y +z b d c e"],
    ["a queued song cannot move into the list", (o) => moveEntry(o, 3, 4), "[a] +x +y +z b c d e"],
    ["clearing the queued songs", clearQueued, "[a] b c d e"],
    ["jumping to a queued song drops those before it", (o) => jumpTo(o, 2), "a [y] +z b c d e"],
    ["jumping into the list keeps the queued songs next", (o) => jumpTo(o, 5), "a [c] +x +y +z d e"],
    ["jumping to the current song changes nothing", (o) => jumpTo(o, 0), "[a] +x +y +z b c d e"],
  ])("%s", (_, change, expected) => {
    expect(shown(change(order))).toBe(expected);
  });

  test("jumping back walks to a played entry", () => {
    expect(shown(run(started(), [next, next, (o) => jumpTo(o, 0)]))).toBe("[a] b c d e");
  });
});

describe("turns", () => {
  test("a list holding the same song twice starts it anew at the step", () => {
    const twice = playList(emptyOrder, songs("a a"), 0, "Twice", firstPick);
    expect(next(twice).turn).not.toBe(twice.turn);
  });

  test("starting again at the song that plays keeps its turn", () => {
    const order = started(2);
    expect(playList(order, list, 2, "Mix", firstPick).turn).toBe(order.turn);
    expect(playList(order, list, 3, "Mix", firstPick).turn).not.toBe(order.turn);
  });
});

test("a list on repeat keeps a bounded history", () => {
  let order = playList({ ...emptyOrder, repeat: "all" }, songs("a b"), 0, "Loop", firstPick);
  for (let i = 0; i < historyLimit * 2; i++) order = next(order);
  expect(order.index).toBe(historyLimit);
  expect(order.queue.length).toBeLessThanOrEqual(historyLimit + 2);
});

describe("queueFor", () => {
  const [a, b, c] = [song("a"), song("b"), song("c")];
  test("without an up-next list, the rows from the played one", () => {
    expect(queueFor([a, b, c], 2)).toEqual({ queue: [a, b, c], index: 2 });
  });

  test("with an up-next list, the song followed by that list without itself", () => {
    const downloads = [c, b];
    expect(queueFor([a, b, c], 1, downloads)).toEqual({ queue: [b, c], index: 0 });
    expect(queueFor([a, b, c], 0, [])).toEqual({ queue: [a], index: 0 });
  });
});
