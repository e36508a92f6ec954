import { describe, expect, test } from "vitest";
import type { Song } from "../store/records";
import { addToQueue, emptyOrder, playList, step } from "../store/playOrder";
import { encodeOrder, encodePosition, restoreOrder, type LibraryLookup } from "./resume";

const song = (name: string): Song => ({
  id: name.padEnd(11, "_"),
  title: `Title ${name}`,
  artist: "Artist",
  duration: 200,
  image: `https://i.example/vi/${name}/hqdefault.jpg`,
});
const list = ["a", "b", "c", "d"].map(song);
const searched = song("s");
const pick = () => 0;
const order = addToQueue(step(playList(emptyOrder, list, 0, "Evening", pick), 1, pick), [searched]); // a [b] +s c d

const libraryOf = (songs: Song[]): LibraryLookup => {
  const byId = new Map(songs.map((s) => [s.id, s]));
  return (id) => byId.get(id);
};
const titles = (songs: Song[]) => songs.map((s) => s.title.replace("Title ", "")).join(" ");

describe("the kept order", () => {
  test("comes back as it was, at its position, library songs taken from the library", () => {
    const library = libraryOf(list);
    const text = encodeOrder(order, library);
    expect(text).not.toContain(list[0]!.title); // library songs are kept by id
    const restored = restoreOrder(text, encodePosition(list[1]!.id, 42.5), library)!;
    expect(restored.position).toBe(42.5);
    expect(titles(restored.order.queue)).toBe("a b s c d");
    expect(restored.order.index).toBe(1);
    expect(restored.order.origins).toEqual([0, 1, -1, 2, 3]);
    expect(titles(restored.order.source)).toBe("a b c d");
    expect(restored.order.sourceName).toBe("Evening");
  });

  test("skips songs deleted meanwhile, the current one too, without an error", () => {
    const text = encodeOrder(order, libraryOf(list));
    const withoutBAndC = libraryOf([list[0]!, list[3]!]);
    const restored = restoreOrder(text, encodePosition(list[1]!.id, 42.5), withoutBAndC)!;
    expect(titles(restored.order.queue)).toBe("a s d");
    expect(restored.order.index).toBe(1); // the next song that remains, from its start
    expect(restored.position).toBe(0);
    expect(restored.order.origins).toEqual([0, -1, 1]);
    expect(titles(restored.order.source)).toBe("a d");
  });

  test("a position kept for another song is not applied", () => {
    const library = libraryOf(list);
    expect(restoreOrder(encodeOrder(order, library), encodePosition(list[0]!.id, 42.5), library)!.position).toBe(0);
  });

  test.each([
    ["nothing kept", null],
    ["damaged text", "{not json"],
    ["a record from an older build", JSON.stringify({ queue: list, index: 1 })],
    [
      "a record from a newer build",
      JSON.stringify({ v: 2, songs: [], queue: [], index: 0, origins: [], source: [], sourceName: "" }),
    ],
    [
      "places outside the table",
      JSON.stringify({ v: 1, songs: [], queue: [3], index: 0, origins: [-1], source: [], sourceName: "" }),
    ],
  ])("%s starts empty", (_, text) => {
    expect(restoreOrder(text, null, libraryOf(list))).toBeUndefined();
  });

  test("a 10,000-song list is kept in a record of bounded size", () => {
    const big = Array.from({ length: 10_000 }, (_, i) => song(`x${i}`));
    const text = encodeOrder(playList(emptyOrder, big, 5_000, "Everything", pick), libraryOf(big));
    console.info(`resume record for a 10,000-song queue: ${text.length} characters`);
    expect(text.length).toBeLessThan(400_000);
  });
});
