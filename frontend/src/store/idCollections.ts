// Collections keyed by song id for the store's per-song state, which grows
// with the library (tens of thousands of downloaded songs). Like every
// record of the store they are never changed in place: a change gives a new
// collection and leaves the old one as it was. The ids are kept in short
// runs and the lookup in buckets, and a change copies only the run and the
// bucket that hold the id, so it costs about the same with ten songs or ten
// thousand.

/** Lookup buckets; a change copies one, of about size / bucketCount ids. */
const bucketCount = 128;
/** Ids per run of the order; a change copies one run and the list of runs. */
const runLength = 64;
/** How many changes a collection remembers, for lists derived from it. */
const rememberedChanges = 16;

function emptyBuckets<V>(): Map<string, V>[] {
  return Array.from({ length: bucketCount }, () => new Map<string, V>());
}

function bucketOf(id: string): number {
  let hash = 0;
  for (let i = 0; i < id.length; i++) hash = (hash * 31 + id.charCodeAt(i)) | 0;
  return hash & (bucketCount - 1);
}

/** One change from the collection numbered `from` to the next. */
export interface Change {
  from: number;
  /** An id appended at the end. */
  added?: string;
  /** An id that kept its place with a new value. */
  replaced?: string;
  removed?: ReadonlySet<string>;
}

let lastVersion = 0;

interface Versioned {
  readonly version: number;
  readonly changes: readonly Change[];
}

/** The changes that led from `from` to `to`, oldest first; undefined when
 * `to` does not come from `from` within the changes it remembers. */
export function changesSince(from: Versioned, to: Versioned): readonly Change[] | undefined {
  if (from.version === to.version) return [];
  const first = to.changes.findIndex((change) => change.from === from.version);
  return first < 0 ? undefined : to.changes.slice(first);
}

/** A copy of the list with the item added last. */
export function appended<T>(list: readonly T[], item: T): T[] {
  const copy = list.slice();
  copy.push(item);
  return copy;
}

/** Removals beyond which the list is gone through once rather than searched
 * for each removed id. */
const searchedRemovals = 16;

/** A copy of the list without the items whose id is among `removed`. A trim
 * or a deletion removes a few songs at a time, so each is searched for
 * (a tight loop) rather than every item tested against the set. */
export function withoutIds<T>(list: readonly T[], removed: ReadonlySet<string>, idOf: (item: T) => string): T[] {
  if (removed.size > searchedRemovals) return list.filter((item) => !removed.has(idOf(item)));
  const copy = list.slice();
  for (const id of removed) {
    for (let i = copy.length - 1; i >= 0; i--) {
      if (idOf(copy[i]!) === id) copy.splice(i, 1);
    }
  }
  return copy;
}

const itself = (id: string) => id;

type Runs = readonly (readonly string[])[];

function withIdAppended(runs: Runs, id: string): Runs {
  const last = runs.at(-1);
  if (last === undefined || last.length >= runLength) return appended(runs, [id]);
  const copy = runs.slice();
  copy[copy.length - 1] = appended(last, id);
  return copy;
}

/** The runs with the one that holds the id as a new array: a run stays the
 * same array only while its ids and their values do. */
function withRunRenewed(runs: Runs, id: string): Runs {
  const copy = runs.slice();
  const i = copy.findIndex((run) => run.includes(id));
  copy[i] = copy[i]!.slice();
  return copy;
}

function withoutIdsInRuns(runs: Runs, removed: ReadonlySet<string>): Runs {
  const copy = runs.slice();
  const removeFrom = (i: number) => {
    const kept = withoutIds(copy[i]!, removed, itself);
    if (kept.length > 0) copy[i] = kept;
    else copy.splice(i, 1);
  };
  if (removed.size > searchedRemovals) {
    for (let i = copy.length - 1; i >= 0; i--) if (copy[i]!.some((id) => removed.has(id))) removeFrom(i);
    return copy;
  }
  for (const id of removed) {
    const i = copy.findIndex((run) => run.includes(id));
    if (i >= 0) removeFrom(i);
  }
  return copy;
}

type Buckets<V> = readonly ReadonlyMap<string, V>[];

function inRuns(ids: readonly string[]): Runs {
  return Array.from({ length: Math.ceil(ids.length / runLength) }, (_, i) =>
    ids.slice(i * runLength, (i + 1) * runLength),
  );
}

/** A record read from the library, with its keys in order. It answers
 * lookups as it is, so a collection read from it cuts its ids into runs
 * only when they are first walked (the first save), and builds its lookup
 * buckets only when it is first changed. */
interface SourceRecord<V> {
  readonly record: Readonly<Record<string, V>>;
  readonly ids: readonly string[];
}

/** Song ids in the order in which they were added, each with a value. */
export class IdMap<V> implements Versioned {
  readonly version = ++lastVersion;

  private constructor(
    private madeRuns: Runs | undefined,
    private madeBuckets: Buckets<V> | undefined,
    private readonly source: SourceRecord<V> | undefined,
    readonly size: number,
    readonly changes: readonly Change[] = [],
  ) {}

  static of<V>(entries: Iterable<readonly [string, V]>): IdMap<V> {
    const ids: string[] = [];
    const buckets = emptyBuckets<V>();
    for (const [id, value] of entries) {
      const bucket = buckets[bucketOf(id)]!;
      if (!bucket.has(id)) ids.push(id);
      bucket.set(id, value);
    }
    return new IdMap(inRuns(ids), buckets, undefined, ids.length);
  }

  /** The members of a record, in its key order. The library's known songs
   * arrive as one, tens of thousands of them at the start of the page, where
   * only a few are looked up before the first change: they are read as they
   * are, without first becoming a list of entries or a lookup of our own. */
  static ofRecord<V>(record: Readonly<Record<string, V>>): IdMap<V> {
    const ids = Object.keys(record);
    return new IdMap(undefined, undefined, { record, ids }, ids.length);
  }

  private get runs(): Runs {
    return (this.madeRuns ??= inRuns(this.source!.ids));
  }

  private get buckets(): Buckets<V> {
    if (this.madeBuckets) return this.madeBuckets;
    const { record, ids } = this.source!;
    const buckets = emptyBuckets<V>();
    for (const id of ids) buckets[bucketOf(id)]!.set(id, record[id]!);
    return (this.madeBuckets = buckets);
  }

  has(id: string): boolean {
    if (this.source) return Object.hasOwn(this.source.record, id);
    return this.buckets[bucketOf(id)]!.has(id);
  }

  get(id: string): V | undefined {
    if (this.source) return Object.hasOwn(this.source.record, id) ? this.source.record[id] : undefined;
    return this.buckets[bucketOf(id)]!.get(id);
  }

  private changed(change: Omit<Change, "from">): readonly Change[] {
    return [...this.changes.slice(1 - rememberedChanges), { from: this.version, ...change }];
  }

  /** With the id's value set; a new id goes last, an id it holds keeps its place. */
  with(id: string, value: V): IdMap<V> {
    const index = bucketOf(id);
    const bucket = new Map(this.buckets[index]!);
    const added = !bucket.has(id);
    bucket.set(id, value);
    const buckets = this.buckets.slice();
    buckets[index] = bucket;
    return added
      ? new IdMap(withIdAppended(this.runs, id), buckets, undefined, this.size + 1, this.changed({ added: id }))
      : new IdMap(withRunRenewed(this.runs, id), buckets, undefined, this.size, this.changed({ replaced: id }));
  }

  /** Without the given ids; this same collection when it holds none of them,
   * so that what did not change does not look changed. */
  without(ids: Iterable<string>): IdMap<V> {
    const removed = new Set([...ids].filter((id) => this.has(id)));
    if (removed.size === 0) return this;
    const buckets = this.buckets.slice();
    for (const id of removed) {
      const index = bucketOf(id);
      const bucket =
        buckets[index] === this.buckets[index] ? new Map(this.buckets[index]) : (buckets[index] as Map<string, V>);
      bucket.delete(id);
      buckets[index] = bucket;
    }
    const runs = withoutIdsInRuns(this.runs, removed);
    return new IdMap(runs, buckets, undefined, this.size - removed.size, this.changed({ removed }));
  }

  *keys(): IterableIterator<string> {
    for (const run of this.runs) yield* run;
  }

  /** The ids in order, in runs of a few dozen. A run stays the same array
   * for as long as its ids and their values do, so a caller may keep work
   * done for a run (the library's text of those songs) while it lives. */
  idRuns(): readonly (readonly string[])[] {
    return this.runs;
  }

  *entries(): IterableIterator<[string, V]> {
    for (const id of this.keys()) yield [id, this.get(id)!];
  }

  [Symbol.iterator](): IterableIterator<[string, V]> {
    return this.entries();
  }
}

/** Song ids in the order in which they were added. */
export class IdSet implements Versioned {
  private constructor(private readonly map: IdMap<true>) {}

  static of(ids: Iterable<string>): IdSet {
    return new IdSet(IdMap.of(Array.from(ids, (id) => [id, true] as const)));
  }

  get version(): number {
    return this.map.version;
  }

  get changes(): readonly Change[] {
    return this.map.changes;
  }

  get size(): number {
    return this.map.size;
  }

  has(id: string): boolean {
    return this.map.has(id);
  }

  /** With the id added last; an id it holds keeps its place. */
  with(id: string): IdSet {
    return new IdSet(this.map.with(id, true));
  }

  /** Without the given ids; this same set when it holds none of them. */
  without(ids: Iterable<string>): IdSet {
    const map = this.map.without(ids);
    return map === this.map ? this : new IdSet(map);
  }

  [Symbol.iterator](): IterableIterator<string> {
    return this.map.keys();
  }
}
