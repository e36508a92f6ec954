// Plays the store's current song through one audio element: starts each new
// song by the playback mode, prepares the next one while streaming, follows
// the element's own events, and moves on at the end of a song or on errors.

import { createStore, type StoreApi } from "zustand";
import { appStore as defaultStore, isDownloaded, playOrderOf, type AppStore } from "../store/appStore";
import { PrepareStream } from "../store/backend";
import { nextTask } from "../store/slices";
import type { Song } from "../store/records";
import { endedAction, songAfterStep } from "../store/playOrder";
import { currentSong, effectiveVolume, previousAction, seekableLength } from "./rules";
import { storedVolume, storeVolume } from "./volumePreference";
import { streamFormQuery } from "./streamForm";

/** What the player needs of the audio element. */
export type MediaElement = Pick<
  HTMLMediaElement,
  | "src"
  | "currentTime"
  | "duration"
  | "volume"
  | "paused"
  | "play"
  | "pause"
  | "addEventListener"
  | "removeEventListener"
>;

export interface PlayerState {
  /** The current song has not yet become playable. */
  loading: boolean;
  /** Playback position in seconds. */
  time: number;
  /** The song record's length until the element knows its own. */
  duration: number;
  /** The level the listener set, 0 to 1; kept while muted. */
  volume: number;
  muted: boolean;
  /** Whether the full-window view is open. */
  expanded: boolean;
  /** Whether the "Keyboard shortcuts" dialog is open. */
  shortcutsOpen: boolean;
}

export interface PlaybackDependencies {
  store: AppStore;
  prepareStream: (id: string) => Promise<unknown>;
  storage: Storage | undefined;
  /** Where the current song was left at the last run: it is shown paused
   * there, and Play starts it from there. */
  resumeAt?: number;
}

export interface Playback {
  state: StoreApi<PlayerState>;
  toggle(): void;
  previous(): void;
  next(): void;
  seek(seconds: number): void;
  /** Seeks by seconds from the position, within the song. */
  seekBy(seconds: number): void;
  setVolume(level: number): void;
  /** Moves the level by the change, within 0 to 1. */
  changeVolume(change: number): void;
  setShortcutsOpen(open: boolean): void;
  toggleMute(): void;
  setExpanded(expanded: boolean): void;
  /** Lets go of the element and the store. */
  dispose(): void;
}

/** How long, at most, the page goes on showing the song before a step while
 * the element starts the new one. */
export const storeDelayLimit = 150;

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

export function audioAddress(id: string): string {
  return `/audio/${encodeURIComponent(id)}${streamFormQuery()}`;
}

/** The page's local storage; none where reaching it throws, and the page
 * then keeps its volume and place for the run only. */
export function localStorageOrNone(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

function defaults(): PlaybackDependencies {
  return { store: defaultStore, prepareStream: PrepareStream, storage: localStorageOrNone() };
}

export function createPlayback(audio: MediaElement, dependencies: Partial<PlaybackDependencies> = {}): Playback {
  const { store, prepareStream, storage, resumeAt: keptPosition } = { ...defaults(), ...dependencies };
  const state = createStore<PlayerState>()(() => ({
    loading: false,
    time: 0,
    duration: 0,
    volume: storedVolume(storage),
    muted: false,
    expanded: false,
    shortcutsOpen: false,
  }));

  const current = () => currentSong(store.getState());

  function play(song: Song) {
    audio.src = audioAddress(song.id);
    // A refusal to start (no user gesture yet, say) leaves the Play button up.
    audio.play()?.catch(() => {});
  }

  // Work left to a later task stays undone once the player has let go.
  let disposed = false;

  // The song after a streamed one is prepared once the streamed one plays:
  // resolving and fetching it earlier would compete for the machine with the
  // very start it is meant to make seamless. The call goes out in a task of
  // its own, after the page has heard that the song plays.
  let toPrepare: string | undefined;
  function prepareAhead() {
    const id = toPrepare;
    toPrepare = undefined;
    if (id) void nextTask().then(() => disposed || prepareStream(id).catch(() => {}));
  }

  // A streamed song that the player steps to is handed to the element before
  // the store hears of it (see `step`); whether the element could already
  // play it by then. Until the store hears, the element's readings (position,
  // length, whether it can play) are of a song the page does not show yet:
  // they are read from the element when the store hears of it.
  let ahead: { id: string; playable: boolean } | undefined;

  /** The player's state for a song at its start, or, for one started ahead
   * of the store, as far as the element has come with it. */
  function startingState(song: Song, startedAhead: typeof ahead): Partial<PlayerState> {
    if (!startedAhead) return { time: 0, duration: song.duration, loading: true };
    const known = Number.isFinite(audio.duration) && audio.duration > 0;
    return {
      time: audio.currentTime,
      duration: known ? audio.duration : song.duration,
      loading: !startedAhead.playable,
    };
  }

  // A song left at a position in the last run waits, paused, with no source
  // (nothing is fetched before the listener asks); Play starts it and seeks
  // there once the element knows the song's length.
  let resumeAt = keptPosition;
  let seekOnLoad: number | undefined;
  function showPaused(song: Song, position: number) {
    state.setState({ time: position, duration: song.duration, loading: false });
  }

  // Each start counts up; an answer for an older start is void.
  let starts = 0;
  function start(song: Song) {
    resumeAt = undefined;
    const thisStart = ++starts;
    const startedAhead = ahead?.id === song.id ? ahead : undefined;
    ahead = undefined;
    if (!startedAhead) audio.pause();
    state.setState(startingState(song, startedAhead));
    const now = store.getState();
    toPrepare = undefined;
    if (now.mode === "stream") {
      const next = songAfterStep(playOrderOf(now), 1);
      if (next && !isDownloaded(now, next.id)) toPrepare = next.id;
      if (!startedAhead) play(song);
      return;
    }
    void downloadOrAwait(now, song).then((onDisk) => {
      if (thisStart !== starts) return;
      if (onDisk) play(song);
      else {
        state.setState({ loading: false });
        step(1);
      }
    });
  }

  // A song already on its way to disk (a playlist's download, say) is the
  // one the person asked for: the player waits for it rather than skip it.
  function downloadOrAwait(now: ReturnType<AppStore["getState"]>, song: Song): Promise<boolean> {
    if (!now.downloading.has(song.id)) return now.download(song);
    return new Promise((resolve) => {
      const stop = store.subscribe((after) => {
        if (after.downloading.has(song.id)) return;
        stop();
        resolve(isDownloaded(after, song.id));
      });
    });
  }

  // The same id at the current position keeps playing where it is; the same
  // id stepped to (a list that holds a song twice) starts anew.
  let currentId: string | undefined;
  let currentTurn: number | undefined;
  function followQueue() {
    const song = current();
    const { turn } = store.getState();
    if (song?.id === currentId && (turn === currentTurn || !song)) return;
    currentId = song?.id;
    currentTurn = turn;
    if (song && resumeAt !== undefined) showPaused(song, resumeAt);
    else if (song) start(song);
    else {
      starts++;
      audio.pause();
    }
  }

  // Moving through the queue. A streamed song goes to the element at once,
  // and to the store once the element plays it, or after `storeDelayLimit` at
  // the latest (a song that is slow to come is then shown loading). The
  // store's change redraws the bar, the queue, the lists and the backdrop.
  // The page's thread also carries the song's bytes to the element, and any
  // redraw before the start, even of the bar's title alone, held a prepared
  // song's start back by half or more. The bar names the new song as it
  // begins to sound, a few tens of milliseconds after the click.
  let pendingStep: (() => void) | undefined;
  let storeDeadline: ReturnType<typeof setTimeout> | undefined;
  function step(offset: number) {
    // A step still on its way reaches the store first, so that two quick
    // steps move two songs on.
    pendingStep?.();
    resumeAt = undefined;
    const before = store.getState();
    const song = songAfterStep(playOrderOf(before), offset);
    if (!song || before.mode !== "stream" || song.id === currentId) {
      before.step(offset);
      return;
    }
    const mine = { id: song.id, playable: false };
    ahead = mine;
    audio.pause();
    play(song);
    const reachStore = () => {
      if (pendingStep !== reachStore || disposed) return;
      pendingStep = undefined;
      clearTimeout(storeDeadline);
      const now = store.getState();
      if (now.queue === before.queue && now.index === before.index) now.step(offset);
      // Still unclaimed: the order was replaced without the store's own
      // changes (which settle the step first), and the element must play
      // what the store now holds.
      if (ahead !== mine) return;
      ahead = undefined;
      currentId = undefined;
      followQueue();
    };
    pendingStep = reachStore;
    storeDeadline = setTimeout(reachStore, storeDelayLimit);
  }

  const events: Record<string, () => void> = {
    play: () => store.getState().setPlaying(true),
    // A new song pauses the element and starts it again at once: by the time
    // that pause is reported the element plays, and the page, shown as
    // playing throughout, need not draw a pause between the two songs.
    pause: () => audio.paused && store.getState().setPlaying(false),
    timeupdate: () => ahead || state.setState({ time: audio.currentTime }),
    loadedmetadata: () => {
      if (ahead) return;
      state.setState({ duration: audio.duration });
      if (seekOnLoad === undefined) return;
      audio.currentTime = seekOnLoad;
      seekOnLoad = undefined;
    },
    canplay: () => {
      if (ahead) ahead.playable = true;
      else state.setState({ loading: false });
    },
    playing: () => {
      // The song the element plays reaches the store in the task after this
      // event, so that its redraw follows the start; then the song after it
      // is prepared.
      const reachStore = pendingStep;
      if (reachStore) void nextTask().then(() => (reachStore(), prepareAhead()));
      else prepareAhead();
    },
    error: () => {
      // A step still on its way reaches the store first: the song that
      // failed is the one the notice must name.
      pendingStep?.();
      const song = current();
      if (!song) return;
      state.setState({ loading: false });
      store.getState().notify(`Couldn't play "${song.title}", skipping`);
      step(1);
    },
    ended: () => {
      if (endedAction(store.getState().repeat) === "next") return step(1);
      audio.currentTime = 0;
      audio.play()?.catch(() => {});
    },
  };
  for (const [name, listener] of Object.entries(events)) audio.addEventListener(name, listener);

  function applyVolume() {
    const { volume, muted } = state.getState();
    audio.volume = effectiveVolume(volume, muted);
    storeVolume(volume, storage);
  }
  applyVolume();
  const stopVolume = state.subscribe((now, before) => {
    if (now.volume !== before.volume || now.muted !== before.muted) applyVolume();
  });

  function seek(seconds: number) {
    const song = current();
    if (resumeAt !== undefined && song) showPaused(song, (resumeAt = seconds));
    else audio.currentTime = seconds;
  }

  // A change of the order while a step is on its way (shuffle pressed right
  // after Next, say) applies after that step: the step reaches the store
  // first, and the change then finds the song the listener hears current.
  const stopSettling = store.getState().beforeOrderChange(() => pendingStep?.());
  const stopQueue = store.subscribe(followQueue);
  followQueue();

  return {
    state,
    toggle() {
      const song = current();
      if (!song || state.getState().loading) return;
      if (resumeAt !== undefined) {
        seekOnLoad = resumeAt;
        start(song);
        state.setState({ time: seekOnLoad });
        return;
      }
      if (audio.paused) audio.play()?.catch(() => {});
      else audio.pause();
    },
    previous() {
      if (!current()) return;
      if (previousAction(audio.currentTime) === "restart") audio.currentTime = 0;
      else step(-1);
    },
    next: () => step(1),
    seek,
    seekBy(seconds) {
      if (!current() || state.getState().loading) return;
      const from = resumeAt ?? audio.currentTime;
      seek(clamp(from + seconds, 0, seekableLength(state.getState().duration)));
    },
    setVolume: (volume) => state.setState({ volume, muted: false }),
    changeVolume: (change) =>
      // Rounded to the slider's step, so that steps up and down meet again.
      state.setState((s) => ({ volume: clamp(Math.round((s.volume + change) * 100) / 100, 0, 1), muted: false })),
    setShortcutsOpen: (shortcutsOpen) => state.setState({ shortcutsOpen }),
    toggleMute: () => state.setState((s) => ({ muted: !s.muted })),
    setExpanded: (expanded) => state.setState({ expanded }),
    dispose() {
      disposed = true;
      clearTimeout(storeDeadline);
      starts++;
      stopSettling();
      stopQueue();
      stopVolume();
      for (const [name, listener] of Object.entries(events)) audio.removeEventListener(name, listener);
    },
  };
}
