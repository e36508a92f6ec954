// Plays the store's current song through one audio element: starts each new
// song by the playback mode, prepares the next one while streaming, follows
// the element's own events, and moves on at the end of a song or on errors.

import { createStore, type StoreApi } from "zustand";
import { appStore as defaultStore, isDownloaded, playOrderOf, type AppState, type AppStore } from "../store/appStore";
import { PrepareStream } from "../store/backend";
import { nextTask } from "../store/slices";
import type { Song } from "../store/records";
import { endedAction, songAfterStep } from "../store/playOrder";
import { currentSong, effectiveVolume, previousAction, seekableLength } from "./rules";
import { initialStepping, stepping, type SteppingEffect, type SteppingEvent } from "./stepping";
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

function play(audio: MediaElement, song: Song) {
  audio.src = audioAddress(song.id);
  // A refusal to start (no user gesture yet, say) leaves the Play button up.
  audio.play()?.catch(() => {});
}

/** Applies an effect on the element itself; false for any other. */
function applyToElement(effect: SteppingEffect, audio: MediaElement): boolean {
  if (effect.type === "pause") audio.pause();
  else if (effect.type === "play") play(audio, effect.song);
  else if (effect.type === "restart") {
    audio.currentTime = 0;
    audio.play()?.catch(() => {});
  } else if (effect.type === "seekElement") audio.currentTime = effect.seconds;
  else return false;
  return true;
}

/** The player's state for a song at its start, or, for one started ahead of
 * the store, as far as the element has come with it. */
function startingState(audio: MediaElement, song: Song, ahead?: { playable: boolean }): Partial<PlayerState> {
  if (!ahead) return { time: 0, duration: song.duration, loading: true };
  const known = Number.isFinite(audio.duration) && audio.duration > 0;
  return { time: audio.currentTime, duration: known ? audio.duration : song.duration, loading: !ahead.playable };
}

/** What an effect shows in the player's state, read from the element where
 * it says so; undefined for an effect that shows nothing. */
function shownState(effect: SteppingEffect, audio: MediaElement): Partial<PlayerState> | undefined {
  switch (effect.type) {
    case "showStart":
      return startingState(audio, effect.song, effect.ahead);
    case "showPaused":
      return { time: effect.position, duration: effect.song.duration, loading: false };
    case "showLoaded":
      return { loading: false };
    case "showTime":
      return { time: audio.currentTime };
    case "showPosition":
      return { time: effect.seconds };
    case "showDuration":
      return { duration: audio.duration };
  }
}

function show(effect: SteppingEffect, audio: MediaElement, state: StoreApi<PlayerState>): boolean {
  const shown = shownState(effect, audio);
  if (shown) state.setState(shown);
  return shown !== undefined;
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

  // Work left to a later task stays undone once the player has let go.
  let disposed = false;
  let machine = initialStepping(keptPosition);
  let storeDeadline: ReturnType<typeof setTimeout> | undefined;

  /** The song after the current one, to prepare while a streamed one plays:
   * only one not on disk. */
  function songToPrepare(now: AppState): string | undefined {
    const next = songAfterStep(playOrderOf(now), 1);
    return next && !isDownloaded(now, next.id) ? next.id : undefined;
  }

  function dispatch(event: SteppingEvent) {
    const { state: next, effects } = stepping(machine, event);
    machine = next;
    for (const effect of effects) apply(effect);
  }

  function reachStore(token: number) {
    if (disposed) return;
    const { queue, index } = store.getState();
    dispatch({ type: "reachStore", token, queue, index });
  }

  function apply(effect: SteppingEffect) {
    if (applyToElement(effect, audio) || show(effect, audio, state)) return;
    switch (effect.type) {
      case "storeStep":
        return store.getState().step(effect.offset);
      case "step":
        return step(effect.offset);
      case "settle":
        if (machine.pending) reachStore(machine.pending.token);
        return effect.then.type === "step" ? step(effect.then.offset) : failed();
      case "storeDeadline":
        storeDeadline = setTimeout(() => reachStore(effect.token), storeDelayLimit);
        return;
      case "clearStoreDeadline":
        return clearTimeout(storeDeadline);
      case "checkClaimed":
        return dispatch({ type: "claimed", token: effect.token });
      case "refollow":
        return followQueue();
      case "download": {
        const { song, start } = effect;
        void downloadOrAwait(store.getState(), song).then((onDisk) =>
          dispatch({ type: "downloaded", start, song, onDisk }),
        );
        return;
      }
      case "notify":
        return store.getState().notify(effect.text);
      case "reachStoreLater":
        void nextTask().then(() => (reachStore(effect.token), dispatch({ type: "prepare" })));
        return;
      case "prepareStream": {
        const { id } = effect;
        void nextTask().then(() => disposed || prepareStream(id).catch(() => {}));
        return;
      }
    }
  }

  // A song already on its way to disk (a playlist's download, say) is the
  // one the person asked for: the player waits for it rather than skip it.
  function downloadOrAwait(now: AppState, song: Song): Promise<boolean> {
    if (!now.downloading.has(song.id)) return now.download(song);
    return new Promise((resolve) => {
      const stop = store.subscribe((after) => {
        if (after.downloading.has(song.id)) return;
        stop();
        resolve(isDownloaded(after, song.id));
      });
    });
  }

  /** What the store's current song asks of the element, with the facts of
   * the store that a start needs. */
  function followQueue() {
    const now = store.getState();
    const song = currentSong(now);
    const stream = now.mode === "stream";
    dispatch({ type: "follow", song, turn: now.turn, stream, next: stream ? songToPrepare(now) : undefined });
  }

  function step(offset: number) {
    const now = store.getState();
    const target = songAfterStep(playOrderOf(now), offset);
    dispatch({ type: "step", offset, target, stream: now.mode === "stream", queue: now.queue, index: now.index });
  }

  function failed() {
    dispatch({ type: "error", song: current() });
  }

  const events: Record<string, () => void> = {
    play: () => store.getState().setPlaying(true),
    // A new song pauses the element and starts it again at once: by the time
    // that pause is reported the element plays, and the page, shown as
    // playing throughout, need not draw a pause between the two songs.
    pause: () => audio.paused && store.getState().setPlaying(false),
    timeupdate: () => dispatch({ type: "timeupdate" }),
    loadedmetadata: () => dispatch({ type: "loadedmetadata" }),
    canplay: () => dispatch({ type: "canplay" }),
    playing: () => dispatch({ type: "playing" }),
    error: failed,
    ended: () => dispatch({ type: "ended", repeatOne: endedAction(store.getState().repeat) !== "next" }),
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

  const seek = (seconds: number) => dispatch({ type: "seek", seconds, song: current() });

  // A change of the order while a step is on its way (shuffle pressed right
  // after Next, say) applies after that step: the step reaches the store
  // first, and the change then finds the song the listener hears current.
  const stopSettling = store.getState().beforeOrderChange(() => machine.pending && reachStore(machine.pending.token));
  const stopQueue = store.subscribe(followQueue);
  followQueue();

  return {
    state,
    toggle() {
      const song = current();
      if (!song || state.getState().loading) return;
      if (machine.resumeAt !== undefined) {
        const now = store.getState();
        const stream = now.mode === "stream";
        return dispatch({ type: "resume", song, stream, next: stream ? songToPrepare(now) : undefined });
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
      const from = machine.resumeAt ?? audio.currentTime;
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
      dispatch({ type: "dispose" });
      stopSettling();
      stopQueue();
      stopVolume();
      for (const [name, listener] of Object.entries(events)) audio.removeEventListener(name, listener);
    },
  };
}
