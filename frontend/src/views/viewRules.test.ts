import { describe, expect, test } from "vitest";
import type { Song } from "../store/records";
import { nextPlaylistName } from "../tracks/playlistName";
import { greetingWord } from "./greeting";
import { hueOf } from "./hue";
import { lengthInMinutes, playlistSubtitle } from "./playlistSubtitle";
import { searchQuery } from "./search";
import { playlistShelfArea, playlistsInRows, recentlySaved, shelfRowCount } from "./shelves";

const song = (n: number, duration = 60): Song => ({ id: `s${n}`, title: `t${n}`, artist: "a", duration, image: "" });

describe("greeting by the hour", () => {
  test.each([
    [0, "morning"],
    [11, "morning"], // 11:59
    [12, "afternoon"], // 12:00
    [17, "afternoon"], // 17:59
    [18, "evening"], // 18:00
    [23, "evening"],
  ])("at %i o'clock it is %s", (hour, word) => {
    expect(greetingWord(hour)).toBe(word);
  });
});

describe("recently saved", () => {
  test.each([
    ["20 downloads give the last 14, newest first", 20, [20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7]],
    ["3 downloads give all 3, newest first", 3, [3, 2, 1]],
    ["no downloads give none", 0, []],
  ])("%s", (_, count, numbers) => {
    const downloads = Array.from({ length: count }, (_, i) => song(i + 1));
    expect(recentlySaved(downloads).map((s) => s.id)).toEqual(numbers.map((n) => `s${n}`));
  });

  test("leaves the downloads list as it was", () => {
    const downloads = [song(1), song(2)];
    recentlySaved(downloads);
    expect(downloads.map((s) => s.id)).toEqual(["s1", "s2"]);
  });
});

describe("playlist subtitle", () => {
  test.each([
    ["3 songs of 200, 215 and 190 s", [200, 215, 190], undefined, "3 songs · 10 min"],
    ["1 song of 20 s has no minutes", [20], undefined, "1 song"],
    ["an empty playlist", [], undefined, "0 songs"],
    ["half a minute rounds up", [30], undefined, "1 song · 1 min"],
    ["an import in progress", [200], { total: 12, done: 4 }, "1 song · 3 min · importing 4 of 12"],
    ["an import that found nothing yet", [], { total: 5, done: 0 }, "0 songs · importing 0 of 5"],
  ])("%s", (_, durations, importing, subtitle) => {
    expect(
      playlistSubtitle(
        durations.map((d, i) => song(i, d)),
        importing,
      ),
    ).toBe(subtitle);
  });

  test("minutes round halves upward and lower fractions down", () => {
    expect(lengthInMinutes([song(1, 89)])).toBe(1);
    expect(lengthInMinutes([song(1, 90)])).toBe(2);
  });
});

describe("hueOf", () => {
  test.each([
    ["abc", 234],
    ["", 0],
  ])("%j gives %i", (text, hue) => {
    expect(hueOf(text)).toBe(hue);
  });

  test("is stable and stays within 0 to 359 for any playlist id", () => {
    const id = "3f2b8c1e-9d4a-4b7e-8f00-123456789abc";
    expect(hueOf(id)).toBe(hueOf(id));
    for (const text of [id, "\uffff".repeat(50), "zzzzzzzz"]) {
      expect(hueOf(text)).toBeGreaterThanOrEqual(0);
      expect(hueOf(text)).toBeLessThan(360);
    }
  });
});

describe("playlist names", () => {
  test.each([
    [0, "My Playlist #1"],
    [2, "My Playlist #3"],
    [3, "My Playlist #4"],
  ])("with %i playlists the next is %s", (count, name) => {
    expect(nextPlaylistName(count)).toBe(name);
  });
});

describe("search field", () => {
  test.each([
    ["  lofi  ", "lofi"],
    ["\tcity pop\n", "city pop"],
    ["   ", null],
    ["", null],
  ])("%j searches for %j", (text, query) => {
    expect(searchQuery(text)).toBe(query);
  });
});

describe("the shelf grid", () => {
  test("places playlists beside the downloads shelf two to a row, then four to a row", () => {
    expect(Array.from({ length: 10 }, (_, n) => playlistShelfArea(n))).toEqual([
      "1 / 3",
      "1 / 4",
      "2 / 3",
      "2 / 4",
      "3 / 1",
      "3 / 2",
      "3 / 3",
      "3 / 4",
      "4 / 1",
      "4 / 2",
    ]);
  });

  test.each([
    [0, 2],
    [4, 2],
    [5, 3],
    [8, 3],
    [9, 4],
    [500, 126],
  ])("%i playlists take %i rows", (playlists, rows) => {
    expect(shelfRowCount(playlists)).toBe(rows);
  });

  test.each([
    ["the first two rows hold the four beside downloads", 1, 2, 500, [0, 4]],
    ["one row further down holds four", 4, 4, 500, [8, 12]],
    ["rows past the last playlist hold none of them", 3, 9, 6, [4, 6]],
    ["no rows in view hold none", 1, 0, 500, [0, 0]],
  ])("%s", (_, first, last, count, range) => {
    expect(playlistsInRows(first, last, count)).toEqual(range);
  });
});
