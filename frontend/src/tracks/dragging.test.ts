import { expect, test } from "vitest";
import { movedItems } from "../store/libraryEdits";
import { addedNotice, dropPosition } from "./dragging";

test.each([
  ["one row dropped on a row below", [1], 1, 3, ["a", "c", "d", "b", "e"]],
  ["one row dropped on a row above", [3], 3, 0, ["d", "a", "b", "c", "e"]],
  ["one row dropped on the last", [0], 0, 4, ["b", "c", "d", "e", "a"]],
  ["two selected rows dragged down by the first", [0, 1], 0, 3, ["c", "d", "a", "b", "e"]],
  ["two rows apart dragged up by the second", [1, 3], 3, 0, ["b", "d", "a", "c", "e"]],
])("%s", (_, positions, dragged, over, expected) => {
  const list = ["a", "b", "c", "d", "e"];
  expect(movedItems(list, positions, dropPosition(positions, dragged, over))).toEqual(expected);
});

test.each([
  [2, 2, 'Added 2 songs to "Mix"'],
  [1, 3, 'Added 1 song to "Mix"'],
  [0, 1, 'Already in "Mix"'],
  [0, 4, 'All 4 songs are already in "Mix"'],
])("%i of %i added says %j", (added, offered, notice) => {
  expect(addedNotice(added, offered, "Mix")).toBe(notice);
});
