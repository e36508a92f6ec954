import { describe, expect, test } from "vitest";
import type { Song } from "../store/records";
import { fillFraction, hasPrevious, previousAction, upNextCount, volumeIcon } from "./rules";

const songs = (n: number): Song[] =>
  Array.from({ length: n }, (_, i) => ({
    id: `song${i}`.padEnd(11, "x"),
    title: `S${i}`,
    artist: "A",
    duration: 60,
    image: "",
  }));

describe("queue position", () => {
  test.each([
    // queue length, index, has previous, up next
    [3, 0, true, 2],
    [3, 1, true, 1],
    [3, 2, true, 0],
    [1, 0, true, 0],
    [0, -1, false, 0],
  ])("%i songs at %i: previous %s, %i up next", (length, index, previous, waiting) => {
    const position = { queue: songs(length), index };
    expect(hasPrevious(position)).toBe(previous);
    expect(upNextCount(position)).toBe(waiting);
  });
});

test.each([
  [0, "back"],
  [2.9, "back"],
  [3, "back"],
  [3.01, "restart"],
  [5, "restart"],
] as const)("Previous at %s s goes %s", (position, action) => {
  expect(previousAction(position)).toBe(action);
});

test.each([
  [0.3, false, "Volume1"],
  [0.49, false, "Volume1"],
  [0.5, false, "Volume2"],
  [1, false, "Volume2"],
  [0, false, "VolumeX"],
  [0.8, true, "VolumeX"],
] as const)("level %s, muted %s shows %s", (level, muted, icon) => {
  expect(volumeIcon(level, muted)).toBe(icon);
});

test.each([
  [42.5, 100, 0.425],
  [30, 120, 0.25],
  [130, 120, 1],
  [-1, 120, 0],
  [10, 0, 0],
  [10, Number.NaN, 0],
  [10, Number.POSITIVE_INFINITY, 0],
  [Number.NaN, 100, 0],
])("time %s of %s fills %s", (time, duration, fraction) => {
  expect(fillFraction(time, duration)).toBe(fraction);
});
