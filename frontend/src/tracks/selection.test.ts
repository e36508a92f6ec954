import { describe, expect, test } from "vitest";
import type { Song } from "../store/records";
import { rowKeys } from "./rowKeys";
import { allSelected, queueFor, selectedSongs, selectionLabel, toggleAll, toggleOne } from "./selection";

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

describe("queueFor", () => {
  test("without an up-next list, the rows from the played one", () => {
    expect(queueFor([a, b, c], 2)).toEqual({ queue: [a, b, c], index: 2 });
  });

  test("with an up-next list, the song followed by that list without itself", () => {
    const downloads = [c, b];
    expect(queueFor([a, b, c], 1, downloads)).toEqual({ queue: [b, c], index: 0 });
    expect(queueFor([a, b, c], 0, [])).toEqual({ queue: [a], index: 0 });
  });
});

describe("rowKeys", () => {
  test("repeats of a song get keys of their own, and keys survive removals before them", () => {
    expect(rowKeys([a, b, a, a])).toEqual(["a", "b", "a#1", "a#2"]);
    expect(rowKeys([b, a])).toEqual(["b", "a"]);
  });
});
