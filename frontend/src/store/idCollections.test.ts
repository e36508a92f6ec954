import { describe, expect, test } from "vitest";
import { IdMap } from "./idCollections";

/** Everything a reader can see of a collection. */
function seen(map: IdMap<number>, probes: readonly string[]) {
  return {
    entries: [...map],
    runs: map.idRuns().flat(),
    size: map.size,
    found: probes.map((id) => [map.has(id), map.get(id)]),
  };
}

// Ids past one run and one bucket, with names that an object inherits or
// that JSON reads as its own member.
const ids = [...Array.from({ length: 150 }, (_, n) => `v${String(n).padStart(10, "0")}`), "__proto__", "constructor"];
const probes = [...ids.slice(0, 3), "__proto__", "constructor", "toString", "hasOwnProperty", "missing"];

function fromRecord(): IdMap<number> {
  // Read from text, as the library's known songs are.
  return IdMap.ofRecord(JSON.parse(`{${ids.map((id, n) => `"${id}":${n}`).join(",")}}`) as Record<string, number>);
}
const fromEntries = () => IdMap.of(ids.map((id, n) => [id, n] as const));

describe("a collection read from a record", () => {
  test.each([
    ["as read", (map: IdMap<number>) => map],
    ["after a song is added", (map: IdMap<number>) => map.with("new00000000", -1)],
    ["after a song's record is replaced", (map: IdMap<number>) => map.with(ids[70]!, -2)],
    ["after songs are removed", (map: IdMap<number>) => map.without([ids[0]!, "__proto__", "missing"])],
  ])("answers like one built from its entries, %s", (_, change) => {
    expect(seen(change(fromRecord()), probes)).toEqual(seen(change(fromEntries()), probes));
  });

  test("keeps its answers once it has been changed from", () => {
    const read = fromRecord();
    const before = seen(read, probes);
    read.with("new00000000", -1).without([ids[1]!]);
    expect(seen(read, probes)).toEqual(before);
    expect(read.idRuns()).toBe(read.idRuns());
  });
});
