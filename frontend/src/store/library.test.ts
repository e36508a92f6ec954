import { afterEach, describe, expect, test, vi } from "vitest";
import { IdMap } from "./idCollections";
import { libraryDocumentInSlices, parseLibrary, type Library, type Playlist } from "./library";
import type { Song } from "./records";

function song(n: number, title = `Song ${n}`): Song {
  return { id: `id${String(n).padStart(9, "0")}`, title, artist: "Artist", duration: n, image: `https://img/${n}.jpg` };
}

/** The document as the page has always written it: JSON.stringify of the
 * playlists, their own members first, and of the known songs in their order. */
function writtenByStringify({ playlists, known }: Library): string {
  return JSON.stringify({
    playlists: playlists.map(({ id, name, songs, ...others }) => ({ id, name, songs, ...others })),
    known: Object.fromEntries(known),
  });
}

const atOnce = () => Promise.resolve();

const documentText = async (library: Library) => String(await libraryDocumentInSlices(library, atOnce));

afterEach(() => {
  vi.restoreAllMocks();
});

describe("the library document", () => {
  const odd = JSON.parse(
    '{"id":"x","title":"\\"\\\\\\n\\u0001 é 日本 🎵 \\u2028","artist":"","duration":0,"image":"","extra":[1,{"a":null}]}',
  );
  test.each<[string, Library]>([
    ["an empty library", { playlists: [], known: IdMap.of<Song>([]) }],
    [
      "songs with every escape, other scripts and members of their own",
      {
        playlists: [{ id: "p1", name: 'Na"me\\', songs: [song(1), odd, song(1)] }],
        known: IdMap.of([
          [odd.id, odd],
          [song(2).id, song(2)],
        ]),
      },
    ],
    [
      "playlists as something else wrote them",
      {
        playlists: [
          { id: "p1", songs: [null, 3, "text"], extra: true } as unknown as Playlist,
          { id: "p2", name: "No songs" } as unknown as Playlist,
          { id: 7, name: null, songs: { not: "a list" } } as unknown as Playlist,
        ],
        known: IdMap.of<Song>([]),
      },
    ],
  ])("is what JSON.stringify writes: %s", async (_, library) => {
    const document = await documentText(library);
    expect(document).toBe(writtenByStringify(library));
  });

  test("read back and written again, is the same text", async () => {
    const text = writtenByStringify({
      playlists: [{ id: "p1", name: "One", songs: [song(1), song(2)] }],
      known: IdMap.of([song(3), song(1)].map((s) => [s.id, s])),
    });
    await expect(documentText(parseLibrary(text))).resolves.toBe(text);
  });

  test("reflects a changed playlist while reusing the text of the others", async () => {
    const kept: Playlist = { id: "p1", name: "One", songs: [song(1)] };
    const changed: Playlist = { id: "p2", name: "Two", songs: [] };
    const before = { playlists: [kept, changed], known: IdMap.of<Song>([]) };
    const first = await libraryDocumentInSlices(before, atOnce);
    const after = { playlists: [kept, { ...changed, songs: [song(2)] }], known: IdMap.of([[song(2).id, song(2)]]) };
    const second = await libraryDocumentInSlices(after, atOnce);
    expect(String(second)).toBe(writtenByStringify(after));
    // The kept playlist's piece is the same object, so what was derived from it stays.
    expect(second.pieces).toContain(first.pieces[1]);
    expect(second.pieces).not.toContain(first.pieces[3]);
  });

  test("reflects every change of the known songs, also where most of their text is kept", async () => {
    let known = IdMap.of(Array.from({ length: 300 }, (_, n) => [song(n).id, song(n)] as const));
    const changes = [
      (k: typeof known) => k.with(song(5).id, { ...song(5), title: "Renamed" }),
      (k: typeof known) => k.with(song(900).id, song(900)),
      (k: typeof known) => k.without([song(0).id, song(150).id]),
      (k: typeof known) => k.with(song(0).id, song(0)),
    ];
    for (const change of changes) {
      await libraryDocumentInSlices({ playlists: [], known }, atOnce);
      known = change(known);
      const library = { playlists: [], known };
      await expect(documentText(library)).resolves.toBe(writtenByStringify(library));
    }
  });

  test("a large library is built in slices with pauses between them", async () => {
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 10));
    const known = Array.from({ length: 1000 }, (_, n) => song(n));
    const library = {
      playlists: Array.from({ length: 200 }, (_, p) => ({ id: `p${p}`, name: `P${p}`, songs: known.slice(p, p + 5) })),
      known: IdMap.of(known.map((s) => [s.id, s])),
    };
    const pause = vi.fn(atOnce);
    const document = String(await libraryDocumentInSlices(library, pause));
    expect(pause.mock.calls.length).toBeGreaterThan(10);
    expect(document).toBe(writtenByStringify(library));
  });
});
