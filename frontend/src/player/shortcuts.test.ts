import { describe, expect, test } from "vitest";
import { keepsSpace, shortcutFor, type ShortcutAction } from "./shortcuts";

const element = (html: string) => {
  const holder = document.createElement("div");
  holder.innerHTML = html;
  document.body.append(holder);
  return holder.querySelector("[data-target]") ?? holder.firstElementChild;
};

type Press = { key: string; code?: string; ctrl?: boolean; shift?: boolean; alt?: boolean };
const press = ({ key, code = "", ctrl = false, shift = false, alt = false }: Press, target: EventTarget | null) =>
  shortcutFor({ key, code, ctrlKey: ctrl, metaKey: false, shiftKey: shift, altKey: alt, target });

const space: Press = { key: " ", code: "Space" };

describe("each key, on the page and in a text field", () => {
  const onPage = () => element("<button>Play</button>");
  const inField = () => element('<input type="search">');
  test.each<[string, Press, ShortcutAction]>([
    ["Space", space, { kind: "toggle" }],
    ["→", { key: "ArrowRight" }, { kind: "seekBy", seconds: 5 }],
    ["←", { key: "ArrowLeft" }, { kind: "seekBy", seconds: -5 }],
    ["Shift+→", { key: "ArrowRight", shift: true }, { kind: "seekBy", seconds: 30 }],
    ["Shift+←", { key: "ArrowLeft", shift: true }, { kind: "seekBy", seconds: -30 }],
    ["↑", { key: "ArrowUp" }, { kind: "volumeBy", change: 0.05 }],
    ["↓", { key: "ArrowDown" }, { kind: "volumeBy", change: -0.05 }],
    ["M", { key: "m" }, { kind: "mute" }],
    ["Ctrl+←", { key: "ArrowLeft", ctrl: true }, { kind: "previous" }],
    ["Ctrl+→", { key: "ArrowRight", ctrl: true }, { kind: "next" }],
    ["S", { key: "s" }, { kind: "shuffle" }],
    ["Shift+S", { key: "S", shift: true }, { kind: "shuffle" }],
    ["R", { key: "r" }, { kind: "repeat" }],
    ["Ctrl+F", { key: "f", ctrl: true }, { kind: "search" }],
    ["/", { key: "/" }, { kind: "search" }],
    ["?", { key: "?", shift: true }, { kind: "shortcuts" }],
  ])("%s acts on the page and not while typing", (_, keys, action) => {
    expect(press(keys, onPage())).toEqual(action);
    expect(press(keys, inField())).toBeUndefined();
  });

  test.each<[string, Press]>([
    ["a letter with no meaning", { key: "q" }],
    ["Alt+→ (history, held back elsewhere)", { key: "ArrowRight", alt: true }],
    ["Ctrl+↑", { key: "ArrowUp", ctrl: true }],
    ["Ctrl+S", { key: "s", ctrl: true }],
    ["Alt+S", { key: "s", alt: true }],
  ])("%s does nothing", (_, keys) => {
    expect(press(keys, onPage())).toBeUndefined();
  });
});

describe("arrows stay with the controls that move by them", () => {
  test.each([
    ['<input type="range" aria-label="Volume">', "ArrowUp"],
    ['<input type="range" aria-label="Seek">', "ArrowRight"],
    ['<div role="menu"><div role="menuitem" data-target>Play next</div></div>', "ArrowDown"],
    ['<div role="grid"><div role="row" tabindex="0" data-target>row</div></div>', "ArrowDown"],
  ])("%s keeps %s", (html, key) => {
    expect(press({ key }, element(html))).toBeUndefined();
  });

  test("Ctrl+→ still moves to the next song from a list", () => {
    expect(press({ key: "ArrowRight", ctrl: true }, element('<div role="grid" data-target></div>'))).toEqual({
      kind: "next",
    });
  });
});

describe("Space keeps its own meaning in", () => {
  test.each([
    ['<input type="search">', true],
    ['<input type="range">', true],
    ['<input type="checkbox">', true],
    ["<textarea></textarea>", true],
    ["<select></select>", true],
    ['<div role="menu"><div role="menuitem" data-target>Play next</div></div>', true],
    ["<button>Play</button>", false],
    ['<button aria-haspopup="menu">More options</button>', false],
    ["<div>row</div>", false],
  ])("%s: %s", (html, keeps) => {
    expect(keepsSpace(element(html))).toBe(keeps);
    expect(press(space, element(html))).toEqual(keeps ? undefined : { kind: "toggle" });
  });
  test("nothing at all", () => expect(keepsSpace(null)).toBe(false));
});
