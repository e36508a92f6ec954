import { describe, expect, test } from "vitest";
import type { Song } from "../store/records";
import { rowKeys } from "./rowKeys";
import {
  allSelected,
  clickedSelection,
  extendedSelection,
  selectedSongs,
  selectionLabel,
  toggleAll,
  toggleOne,
} from "./selection";

const song = (id: string, title = `Title ${id}`): Song => ({ id, title, artist: "a", duration: 60, image: "" });
const [a, b, c] = [song("a", 'Say "hi"'), song("b"), song("c")];

describe("selectionLabel", () => {
  test.each([
    ["one song by its title in straight quotes", [a], '"Say "hi""'],
    ["two songs by their number", [a, b], "2 songs"],
    ["three songs", [a, b, c], "3 songs"],
    ["no songs", [], "0 songs"],
  ])("names %s", (_, songs, label) => {
    expect(selectionLabel(songs)).toBe(label);
  });
});

describe("Select all", () => {
  test.each([
    ["nothing selected selects every row", [], ["a", "b", "c"]],
    ["some selected selects every row", ["b"], ["a", "b", "c"]],
    ["all selected clears", ["a", "b", "c"], []],
  ])("%s", (_, before, after) => {
    expect([...toggleAll([a, b, c], new Set(before))].sort()).toEqual(after);
  });

  test("an empty list never counts as all selected", () => {
    expect(allSelected([], new Set(["a"]))).toBe(false);
  });

  test("ids of songs that left the list do not count", () => {
    const selection = new Set(["a", "gone"]);
    expect(selectedSongs([a, b], selection)).toEqual([a]);
    expect(allSelected([a], selection)).toBe(true);
  });

  test("a song listed twice is selected in both rows by one tick", () => {
    const twice = [a, b, a];
    const selection = toggleOne(new Set(), "a");
    expect(selectedSongs(twice, selection)).toEqual([a, a]);
    expect(toggleOne(selection, "a").size).toBe(0);
  });
});

describe("rowKeys", () => {
  test("repeats of a song get keys of their own, and keys survive removals before them", () => {
    expect(rowKeys([a, b, a, a])).toEqual(["a", "b", "a#1", "a#2"]);
    expect(rowKeys([b, a])).toEqual(["b", "a"]);
  });
});

describe("selecting like a desktop list", () => {
  const rows = ["a", "b", "c", "d", "e"].map((id) => ({ id, title: id, artist: "", duration: 1, image: "" }));
  const plain = { range: false, toggle: false };
  const shift = { range: true, toggle: false };
  const ctrl = { range: false, toggle: true };
  const ctrlShift = { range: true, toggle: true };
  test.each([
    ["a plain click with nothing selected selects nothing but sets the anchor", [], undefined, 2, plain, [], 2],
    ["a plain click with a selection toggles the row", ["a"], 0, 2, plain, ["a", "c"], 2],
    ["Ctrl toggles one row on", [], undefined, 1, ctrl, ["b"], 1],
    ["Ctrl toggles one row off", ["b", "c"], 1, 1, ctrl, ["c"], 1],
    ["Shift selects down from the anchor", ["b"], 1, 3, shift, ["b", "c", "d"], 1],
    ["Shift selects up from the anchor", ["d"], 3, 0, shift, ["a", "b", "c", "d"], 3],
    ["Shift replaces what was selected outside the range", ["e"], 1, 2, shift, ["b", "c"], 1],
    ["Shift without an anchor selects the row and anchors there", [], undefined, 2, shift, ["c"], 2],
    ["Ctrl+Shift adds the range to the selection", ["e"], 0, 1, ctrlShift, ["e", "a", "b"], 0],
  ])("%s", (_, selected, anchor, position, modifiers, expected, expectedAnchor) => {
    const next = clickedSelection(rows, { selected: new Set(selected), anchor }, position, modifiers);
    expect([...next.selected]).toEqual(expected);
    expect(next.anchor).toBe(expectedAnchor);
  });

  test("Shift with the arrows extends from the anchor, or from where the focus was", () => {
    expect([...extendedSelection(rows, { selected: new Set(), anchor: 3 }, 3, 1).selected]).toEqual(["b", "c", "d"]);
    const fromFocus = extendedSelection(rows, { selected: new Set() }, 0, 1);
    expect([...fromFocus.selected]).toEqual(["a", "b"]);
    expect(fromFocus.anchor).toBe(0);
  });
});
