// How the player keeps the audio element and the store in step, as a pure
// machine: each event and the state before it give the state after it and
// the effects that playback applies to the element and the store.
//
// A streamed song that the player steps to goes to the element at once, and
// to the store once the element plays it, or after a short deadline at the
// latest: the store's change redraws much of the page, and a redraw before
// the start held a prepared song's start back by half or more. Until the
// store hears of it the song is `ahead`, and the element's readings (position,
// length, whether it can play) are of a song the page does not show yet.

import type { Song } from "../store/records";

export interface SteppingState {
  /** The song the store's current position showed last, and the turn it was
   * shown in: the same id at the same turn keeps playing where it is. */
  currentId?: string;
  currentTurn?: number;
  /** A song handed to the element before the store, and whether the element
   * could already play it. */
  ahead?: { id: string; playable: boolean; token: number };
  /** The step that has not reached the store yet, with the order it was
   * taken from (its token is the one of the song ahead). */
  pending?: { token: number; offset: number; queue: readonly Song[]; index: number };
  /** Counts the starts; an answer for an older one is void. */
  starts: number;
  /** Counts the steps handed to the element ahead of the store. */
  steps: number;
  /** Where a song left at the last run waits, paused and without a source. */
  resumeAt?: number;
  /** Where to seek once the element knows the song's length. */
  seekOnLoad?: number;
  /** The song to prepare once the streamed one plays. */
  toPrepare?: string;
}

export type SteppingEvent =
  /** The store's current song, as it is after any change of the store;
   * `next` is the song after it to prepare when it streams. */
  | { type: "follow"; song?: Song; turn: number; stream: boolean; next?: string }
  /** A step by the person or the player; `target` is the song it leads to. */
  | { type: "step"; offset: number; target?: Song; stream: boolean; queue: readonly Song[]; index: number }
  /** A step's deadline or its start: it reaches the store, whose order is now this. */
  | { type: "reachStore"; token: number; queue: readonly Song[]; index: number }
  /** After the store heard of a step: the song still ahead was not claimed. */
  | { type: "claimed"; token: number }
  /** The answer of a downloading start. */
  | { type: "downloaded"; start: number; song: Song; onDisk: boolean }
  | { type: "canplay" }
  | { type: "playing" }
  | { type: "prepare" }
  | { type: "timeupdate" }
  | { type: "loadedmetadata" }
  /** The element failed on the store's current song. */
  | { type: "error"; song?: Song }
  | { type: "ended"; repeatOne: boolean }
  /** Play pressed on a song waiting at its kept place. */
  | { type: "resume"; song: Song; stream: boolean; next?: string }
  | { type: "seek"; seconds: number; song?: Song }
  | { type: "dispose" };

export type SteppingEffect =
  | { type: "pause" }
  | { type: "play"; song: Song }
  /** Plays the element's song again from its start. */
  | { type: "restart" }
  | { type: "seekElement"; seconds: number }
  /** Moves the store's order by the offset. */
  | { type: "storeStep"; offset: number }
  /** A step taken anew, from the store as it is then. */
  | { type: "step"; offset: number }
  /** The pending step reaches the store now; then the step or the error is
   * handled again, from the store as it is then. */
  | { type: "settle"; then: { type: "step"; offset: number } | { type: "error" } }
  | { type: "storeDeadline"; token: number }
  | { type: "clearStoreDeadline" }
  /** Checks, after the store's own change, whether the song ahead was claimed. */
  | { type: "checkClaimed"; token: number }
  /** Follows the store's current song again, as if it were new. */
  | { type: "refollow" }
  /** The song shown from its start, or as far as the element came with it ahead. */
  | { type: "showStart"; song: Song; ahead?: { playable: boolean } }
  | { type: "showPaused"; song: Song; position: number }
  | { type: "showLoaded" }
  | { type: "showTime" }
  | { type: "showPosition"; seconds: number }
  | { type: "showDuration" }
  | { type: "download"; song: Song; start: number }
  | { type: "notify"; text: string }
  /** In the task after this one: the step reaches the store, then the song
   * after it is prepared. */
  | { type: "reachStoreLater"; token: number }
  /** Prepares the song in a task of its own. */
  | { type: "prepareStream"; id: string };

export interface Transition {
  state: SteppingState;
  effects: SteppingEffect[];
}

export const initialStepping = (resumeAt?: number): SteppingState => ({ starts: 0, steps: 0, resumeAt });

const unchanged = (state: SteppingState): Transition => ({ state, effects: [] });

/** A song starts: streamed, or downloaded first; one handed to the element
 * ahead of the store goes on where the element is with it. */
function start(state: SteppingState, song: Song, stream: boolean, next?: string): Transition {
  const ahead = state.ahead?.id === song.id ? state.ahead : undefined;
  const starts = state.starts + 1;
  const after = { ...state, resumeAt: undefined, starts, ahead: undefined, toPrepare: stream ? next : undefined };
  const effects: SteppingEffect[] = [];
  if (!ahead) effects.push({ type: "pause" });
  effects.push({ type: "showStart", song, ahead: ahead && { playable: ahead.playable } });
  if (!stream) effects.push({ type: "download", song, start: starts });
  else if (!ahead) effects.push({ type: "play", song });
  return { state: after, effects };
}

function follow(state: SteppingState, event: Extract<SteppingEvent, { type: "follow" }>): Transition {
  const { song, turn } = event;
  if (song?.id === state.currentId && (turn === state.currentTurn || !song)) return unchanged(state);
  const shown = { ...state, currentId: song?.id, currentTurn: turn };
  if (song && shown.resumeAt !== undefined)
    return { state: shown, effects: [{ type: "showPaused", song, position: shown.resumeAt }] };
  if (song) return start(shown, song, event.stream, event.next);
  return { state: { ...shown, starts: shown.starts + 1 }, effects: [{ type: "pause" }] };
}

function step(state: SteppingState, event: Extract<SteppingEvent, { type: "step" }>): Transition {
  // A step still on its way reaches the store first, so that two quick
  // steps move two songs on.
  const { offset, target } = event;
  if (state.pending) return { state, effects: [{ type: "settle", then: { type: "step", offset } }] };
  const after = { ...state, resumeAt: undefined };
  if (!target || !event.stream || target.id === state.currentId)
    return { state: after, effects: [{ type: "storeStep", offset }] };
  const token = state.steps + 1;
  return {
    state: {
      ...after,
      steps: token,
      ahead: { id: target.id, playable: false, token },
      pending: { token, offset, queue: event.queue, index: event.index },
    },
    effects: [{ type: "pause" }, { type: "play", song: target }, { type: "storeDeadline", token }],
  };
}

function reachStore(state: SteppingState, event: Extract<SteppingEvent, { type: "reachStore" }>): Transition {
  const { pending } = state;
  if (pending?.token !== event.token) return unchanged(state);
  const effects: SteppingEffect[] = [{ type: "clearStoreDeadline" }];
  if (event.queue === pending.queue && event.index === pending.index)
    effects.push({ type: "storeStep", offset: pending.offset });
  // The store's change claims the song ahead; still unclaimed, the order was
  // replaced without the store's own changes (which settle the step first).
  effects.push({ type: "checkClaimed", token: event.token });
  return { state: { ...state, pending: undefined }, effects };
}

/** The element must play what the store now holds. */
function claimed(state: SteppingState, token: number): Transition {
  if (state.ahead?.token !== token) return unchanged(state);
  return { state: { ...state, ahead: undefined, currentId: undefined }, effects: [{ type: "refollow" }] };
}

function prepare(state: SteppingState): Transition {
  const id = state.toPrepare;
  return { state: { ...state, toPrepare: undefined }, effects: id ? [{ type: "prepareStream", id }] : [] };
}

export function stepping(state: SteppingState, event: SteppingEvent): Transition {
  switch (event.type) {
    case "follow":
      return follow(state, event);
    case "step":
      return step(state, event);
    case "reachStore":
      return reachStore(state, event);
    case "claimed":
      return claimed(state, event.token);
    case "downloaded":
      if (event.start !== state.starts) return unchanged(state);
      if (event.onDisk) return { state, effects: [{ type: "play", song: event.song }] };
      return { state, effects: [{ type: "showLoaded" }, { type: "step", offset: 1 }] };
    case "canplay":
      if (!state.ahead) return { state, effects: [{ type: "showLoaded" }] };
      return unchanged({ ...state, ahead: { ...state.ahead, playable: true } });
    case "playing": {
      // The song the element plays reaches the store in the task after this
      // event, so that its redraw follows the start; then the song after it
      // is prepared.
      const { pending } = state;
      if (!pending) return prepare(state);
      return { state, effects: [{ type: "reachStoreLater", token: pending.token }] };
    }
    case "prepare":
      return prepare(state);
    case "timeupdate":
      return { state, effects: state.ahead ? [] : [{ type: "showTime" }] };
    case "loadedmetadata": {
      if (state.ahead) return unchanged(state);
      const effects: SteppingEffect[] = [{ type: "showDuration" }];
      if (state.seekOnLoad !== undefined) effects.push({ type: "seekElement", seconds: state.seekOnLoad });
      return { state: { ...state, seekOnLoad: undefined }, effects };
    }
    case "error":
      // A step still on its way reaches the store first: the song that
      // failed is the one the notice must name.
      if (state.pending) return { state, effects: [{ type: "settle", then: { type: "error" } }] };
      if (!event.song) return unchanged(state);
      return {
        state,
        effects: [
          { type: "showLoaded" },
          { type: "notify", text: `Couldn't play "${event.song.title}", skipping` },
          { type: "step", offset: 1 },
        ],
      };
    case "ended":
      return { state, effects: [event.repeatOne ? { type: "restart" } : { type: "step", offset: 1 }] };
    case "resume": {
      if (state.resumeAt === undefined) return unchanged(state);
      const seekOnLoad = state.resumeAt;
      const started = start({ ...state, seekOnLoad }, event.song, event.stream, event.next);
      return { state: started.state, effects: [...started.effects, { type: "showPosition", seconds: seekOnLoad }] };
    }
    case "seek":
      if (state.resumeAt !== undefined && event.song)
        return {
          state: { ...state, resumeAt: event.seconds },
          effects: [{ type: "showPaused", song: event.song, position: event.seconds }],
        };
      return { state, effects: [{ type: "seekElement", seconds: event.seconds }] };
    case "dispose":
      return {
        state: { ...state, starts: state.starts + 1, pending: undefined },
        effects: [{ type: "clearStoreDeadline" }],
      };
  }
}
