// The player's keys, heard on the whole window before anything on the page
// (the capture phase), so that a key the player takes never also presses
// the focused button or opens its menu. Escape closes the full-window view
// wherever the focus is.

import { shortcutFor, type ShortcutAction } from "./shortcuts";

export interface PlayerKeys {
  run(action: ShortcutAction): void;
  close(): void;
}

/** Starts listening; returns the function that stops. */
export function installPlayerKeys(keys: PlayerKeys, target: Window = window): () => void {
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape") keys.close();
    const action = shortcutFor(event);
    if (!action) return;
    event.preventDefault();
    // Held down, Space would toggle on and off; seeking and volume go on.
    if (!(event.repeat && action.kind === "toggle")) keys.run(action);
  };
  // Buttons act on the release of Space; the release must not press them.
  const onKeyUp = (event: KeyboardEvent) => {
    if (shortcutFor(event)?.kind === "toggle") event.preventDefault();
  };
  target.addEventListener("keydown", onKeyDown, { capture: true });
  target.addEventListener("keyup", onKeyUp, { capture: true });
  return () => {
    target.removeEventListener("keydown", onKeyDown, { capture: true });
    target.removeEventListener("keyup", onKeyUp, { capture: true });
  };
}
