import type { AppStore } from "../store/appStore";
import type { Playback } from "./playback";
import { nextRepeat } from "../store/playOrder";
import type { ShortcutAction } from "./shortcuts";

/** Shows the search view and puts the focus in its field; the field takes
 * the focus itself when the view is new, and is given it when it was
 * already shown. */
function goToSearch(store: AppStore) {
  store.getState().setView({ kind: "search" });
  requestAnimationFrame(() => document.querySelector<HTMLInputElement>("input[type=search]")?.focus());
}

/** Carries out what a key asks for. */
export function runShortcut(action: ShortcutAction, playback: Playback, store: AppStore) {
  const state = store.getState();
  switch (action.kind) {
    case "toggle":
      return playback.toggle();
    case "seekBy":
      return playback.seekBy(action.seconds);
    case "volumeBy":
      return playback.changeVolume(action.change);
    case "mute":
      return playback.toggleMute();
    case "previous":
      return playback.previous();
    case "next":
      return playback.next();
    case "shuffle":
      return state.setShuffle(!state.shuffle);
    case "repeat":
      return state.setRepeat(nextRepeat(state.repeat));
    case "search":
      return goToSearch(store);
    case "shortcuts":
      return playback.setShortcutsOpen(true);
  }
}
