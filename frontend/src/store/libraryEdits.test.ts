import { describe, expect, test } from "vitest";
import { movedItems, playlistNameRule } from "./libraryEdits";

describe("playlistNameRule", () => {
  test.each([
    ["Road trip", "Road trip"],
    ["  Road trip \t", "Road trip"],
    ["", undefined],
    ["   ", undefined],
    ["\n\t", undefined],
    ["#1", "#1"],
  ])("%j gives %j", (typed, name) => {
    expect(playlistNameRule(typed)).toBe(name);
  });
});

describe("movedItems", () => {
  const list = ["a", "b", "c", "d", "e"];
  test.each([
    ["one row down", [1], 2, ["a", "c", "b", "d", "e"]],
    ["one row up", [3], 2, ["a", "b", "d", "c", "e"]],
    ["the first row to the end", [0], 4, ["b", "c", "d", "e", "a"]],
    ["the last row to the start", [4], 0, ["e", "a", "b", "c", "d"]],
    ["past the end stays at the end", [0], 99, ["b", "c", "d", "e", "a"]],
    ["before the start stays at the start", [2], -3, ["c", "a", "b", "d", "e"]],
    ["two rows apart move down together", [0, 2], 2, ["b", "d", "a", "c", "e"]],
    ["two rows move up together, in list order", [3, 1], 0, ["b", "d", "a", "c", "e"]],
    ["two adjacent rows down by one", [1, 2], 2, ["a", "d", "b", "c", "e"]],
    ["to where they are already", [1, 2], 1, ["a", "b", "c", "d", "e"]],
    ["positions outside the list are ignored", [9, -1], 0, ["a", "b", "c", "d", "e"]],
  ])("%s", (_, positions, to, expected) => {
    expect(movedItems(list, positions, to)).toEqual(expected);
  });

  test("keeps a song listed twice twice", () => {
    expect(movedItems(["x", "y", "x"], [2], 0)).toEqual(["x", "x", "y"]);
  });
});
