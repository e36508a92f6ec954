import type { PlayerQueueSlice, SliceOf } from "./appState";
import * as order from "./playOrder";
import type { PlayOrder } from "./playOrder";
import { savePreference, storedPlayMode, storedRepeat, storedShuffle } from "./preferences";

/** The play-order fields of the state. */
export function playOrderOf(s: PlayOrder): PlayOrder {
  const { queue, index, origins, source, sourceName, shuffle, repeat, turn } = s;
  return { queue, index, origins, source, sourceName, shuffle, repeat, turn };
}

const random = () => Math.random();

export const playerQueueSlice: SliceOf<PlayerQueueSlice> = (set) => {
  const orderSettlers = new Set<() => void>();
  /** Applies a change of the play order in one change of the state; an
   * order that comes back unchanged changes nothing. */
  const reorder = (change: (current: PlayOrder) => PlayOrder) => {
    for (const settle of orderSettlers) settle();
    set((s) => {
      const current = playOrderOf(s);
      const changed = change(current);
      return changed === current ? s : changed;
    });
  };

  return {
    ...order.emptyOrder,
    shuffle: storedShuffle(),
    repeat: storedRepeat(),
    playing: false,
    mode: storedPlayMode(),

    playQueue: (queue, index, name = "") => reorder((o) => order.playList(o, queue, index, name, random)),
    playNext: (songs) => reorder((o) => order.playNext(o, songs)),
    addToQueue: (songs) => reorder((o) => order.addToQueue(o, songs)),
    setShuffle: (shuffle) => {
      savePreference("shuffle", String(shuffle));
      reorder((o) => order.setShuffle(o, shuffle, random));
    },
    setRepeat: (repeat) => {
      savePreference("repeat", repeat);
      reorder((o) => order.setRepeat(o, repeat));
    },
    removeFromQueue: (position) => reorder((o) => order.removeEntry(o, position)),
    moveInQueue: (from, to) => reorder((o) => order.moveEntry(o, from, to)),
    clearQueued: () => reorder(order.clearQueued),
    jumpTo: (position) => reorder((o) => order.jumpTo(o, position)),
    replaceInQueue: (id, song) =>
      set((s) => (s.queue.some((q) => q.id === id) ? { queue: s.queue.map((q) => (q.id === id ? song : q)) } : s)),
    restoreOrder: (restored) => set(restored),
    // The element reports playing again after every start; telling every
    // subscriber of the store that nothing changed costs a start time.
    setPlaying: (playing) => set((s) => (s.playing === playing ? s : { playing })),
    setMode: (mode) => {
      savePreference("playMode", mode);
      set({ mode });
    },
    step: (offset) => reorder((o) => order.step(o, offset, random)),
    beforeOrderChange: (settle) => {
      orderSettlers.add(settle);
      return () => void orderSettlers.delete(settle);
    },
  };
};
