// The page's keys: what each one does, and the list the "Keyboard shortcuts"
// dialog and the buttons' tooltips show. Pure, so the table is tested as a
// table; keyboard.ts listens and carries the actions out.

import { isTextField } from "../frame/browserChrome";

export type ShortcutAction =
  | { kind: "toggle" }
  | { kind: "seekBy"; seconds: number }
  | { kind: "volumeBy"; change: number }
  | { kind: "mute" }
  | { kind: "previous" }
  | { kind: "next" }
  | { kind: "shuffle" }
  | { kind: "repeat" }
  | { kind: "search" }
  | { kind: "shortcuts" };

type Keys = Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey" | "target">;

/** Seconds an arrow key seeks, and with Shift. */
export const seekStep = 5;
export const longSeekStep = 30;
export const volumeStep = 0.05;

/** Elements whose own keys must win: text fields, sliders, boxes, lists and
 * menus that move with the arrows. */
function keepsArrows(target: EventTarget | null): boolean {
  return (
    target instanceof Element &&
    target.closest("input, textarea, select, [contenteditable], [role=menu], [role=grid], [role=listbox]") !== null
  );
}

/** Elements where Space has a meaning of its own: typing a blank, moving a
 * slider, ticking a box, choosing a menu entry. */
export function keepsSpace(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  return ["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName) || target.closest("[role=menu]") !== null;
}

function arrowAction(keys: Keys): ShortcutAction | undefined {
  const command = keys.ctrlKey || keys.metaKey;
  const forward = keys.key === "ArrowRight" ? 1 : keys.key === "ArrowLeft" ? -1 : 0;
  if (forward !== 0) {
    if (command) return { kind: forward > 0 ? "next" : "previous" };
    if (keys.altKey || keepsArrows(keys.target)) return undefined;
    return { kind: "seekBy", seconds: forward * (keys.shiftKey ? longSeekStep : seekStep) };
  }
  const up = keys.key === "ArrowUp" ? 1 : keys.key === "ArrowDown" ? -1 : 0;
  if (up === 0 || command || keys.altKey || keys.shiftKey || keepsArrows(keys.target)) return undefined;
  return { kind: "volumeBy", change: up * volumeStep };
}

const letterActions: Record<string, ShortcutAction> = {
  m: { kind: "mute" },
  s: { kind: "shuffle" },
  r: { kind: "repeat" },
  "/": { kind: "search" },
  "?": { kind: "shortcuts" },
};

/** What a key press does, or nothing. No key acts while the person types in
 * a text field; Space keeps its meaning where it has one of its own. */
export function shortcutFor(keys: Keys): ShortcutAction | undefined {
  if (keys.code === "Space")
    return keepsSpace(keys.target) || keys.ctrlKey || keys.metaKey ? undefined : { kind: "toggle" };
  if (isTextField(keys.target)) return undefined;
  const command = keys.ctrlKey || keys.metaKey;
  if (keys.key.startsWith("Arrow")) return arrowAction(keys);
  if (command) return !keys.altKey && !keys.shiftKey && keys.key.toLowerCase() === "f" ? { kind: "search" } : undefined;
  if (keys.altKey) return undefined;
  return keys.key.length === 1 ? letterActions[keys.key.toLowerCase()] : undefined;
}

/** The keys as the dialog lists them and the tooltips name them. */
export const shortcutHints = {
  toggle: "Space",
  seek: "← / →",
  longSeek: "Shift + ← / →",
  volume: "↑ / ↓",
  mute: "M",
  previous: "Ctrl + ←",
  next: "Ctrl + →",
  shuffle: "S",
  repeat: "R",
  search: "Ctrl + F or /",
  shortcuts: "?",
} as const;

export const shortcutList: readonly { keys: string; does: string }[] = [
  { keys: shortcutHints.toggle, does: "Play or pause" },
  { keys: shortcutHints.seek, does: "Seek back or ahead 5 seconds" },
  { keys: shortcutHints.longSeek, does: "Seek back or ahead 30 seconds" },
  { keys: shortcutHints.volume, does: "Volume up or down" },
  { keys: shortcutHints.mute, does: "Mute" },
  { keys: shortcutHints.previous, does: "Previous song" },
  { keys: shortcutHints.next, does: "Next song" },
  { keys: shortcutHints.shuffle, does: "Shuffle" },
  { keys: shortcutHints.repeat, does: "Repeat" },
  { keys: shortcutHints.search, does: "Search" },
  { keys: shortcutHints.shortcuts, does: "Keyboard shortcuts" },
  { keys: "Escape", does: "Close the full-screen player" },
];

/** A button's tooltip with its key. */
export const withHint = (label: string, hint: string) => `${label} (${hint})`;
