import { expect, test } from "vitest";
import { listKeyAction, type ListKey } from "./listKeys";

const press = (key: string, mods: Partial<ListKey> = {}): ListKey => ({
  key,
  shiftKey: false,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  ...mods,
});

test.each([
  ["the first ↓ shows the first row", press("ArrowDown"), -1, { kind: "focus", to: 0, extend: false }],
  ["↓ moves to the next row", press("ArrowDown"), 2, { kind: "focus", to: 3, extend: false }],
  ["↓ stays on the last row", press("ArrowDown"), 4, { kind: "focus", to: 4, extend: false }],
  ["↑ stays on the first row", press("ArrowUp"), 0, { kind: "focus", to: 0, extend: false }],
  ["Shift+↑ extends", press("ArrowUp", { shiftKey: true }), 3, { kind: "focus", to: 2, extend: true }],
  ["End goes to the last row", press("End"), 1, { kind: "focus", to: 4, extend: false }],
  ["Alt+↓ moves the row", press("ArrowDown", { altKey: true }), 1, { kind: "move", by: 1 }],
  ["Alt+↑ moves the row", press("ArrowUp", { altKey: true }), 1, { kind: "move", by: -1 }],
  ["Enter plays the focused row", press("Enter"), 1, { kind: "play" }],
  ["Enter without a focused row does nothing", press("Enter"), -1, undefined],
  ["Ctrl+A selects all", press("a", { ctrlKey: true }), 1, { kind: "selectAll" }],
  ["⌘A selects all", press("a", { metaKey: true }), 1, { kind: "selectAll" }],
  ["A alone is not the list's", press("a"), 1, undefined],
  ["Delete asks to remove", press("Delete"), 1, { kind: "remove" }],
  ["Space is the player's", press(" "), 1, undefined],
  ["Ctrl+↓ is not the list's", press("ArrowDown", { ctrlKey: true }), 1, undefined],
] as const)("%s", (_, key, focus, action) => {
  expect(listKeyAction(key, focus, 5)).toEqual(action);
});

test("an empty list takes no keys", () => {
  expect(listKeyAction(press("ArrowDown"), -1, 0)).toBeUndefined();
});
