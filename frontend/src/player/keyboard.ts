// The player's keys, heard on the whole window: Space toggles playback
// (except where Space has a meaning of its own), Escape closes the
// full-window view wherever the focus is.

import { keepsSpace } from "./rules";

export interface PlayerKeys {
  toggle(): void;
  close(): void;
}

/** Starts listening; returns the function that stops. */
export function installPlayerKeys(keys: PlayerKeys, target: Window = window): () => void {
  const isSpace = (event: KeyboardEvent) => event.code === "Space" && !keepsSpace(event.target);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape") keys.close();
    if (!isSpace(event)) return;
    // A focused button would otherwise be pressed as well.
    event.preventDefault();
    if (!event.repeat) keys.toggle();
  };
  // Buttons act on the release of Space; the release must not press them.
  const onKeyUp = (event: KeyboardEvent) => {
    if (isSpace(event)) event.preventDefault();
  };
  target.addEventListener("keydown", onKeyDown);
  target.addEventListener("keyup", onKeyUp);
  return () => {
    target.removeEventListener("keydown", onKeyDown);
    target.removeEventListener("keyup", onKeyUp);
  };
}
