import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { installBrowserChromeGuard, isBrowserShortcut, isTextField } from "./browserChrome";

const press = (key: string, modifiers: Partial<Record<"ctrl" | "meta" | "shift" | "alt", boolean>> = {}) => ({
  key,
  ctrlKey: modifiers.ctrl ?? false,
  metaKey: modifiers.meta ?? false,
  shiftKey: modifiers.shift ?? false,
  altKey: modifiers.alt ?? false,
});

describe("isBrowserShortcut", () => {
  test.each([
    ["F5", press("F5")],
    ["reload", press("r", { ctrl: true })],
    ["hard reload", press("R", { ctrl: true, shift: true })],
    ["reload on a Mac", press("r", { meta: true })],
    ["find", press("f", { ctrl: true })],
    ["find next", press("F3")],
    ["print", press("p", { ctrl: true })],
    ["save page", press("s", { ctrl: true })],
    ["view source", press("u", { ctrl: true })],
    ["zoom in", press("+", { ctrl: true })],
    ["zoom in without shift", press("=", { ctrl: true })],
    ["zoom out", press("-", { ctrl: true })],
    ["zoom reset", press("0", { ctrl: true })],
    ["developer tools", press("F12")],
    ["inspector", press("I", { ctrl: true, shift: true })],
    ["console", press("J", { ctrl: true, shift: true })],
    ["back", press("ArrowLeft", { alt: true })],
  ])("%s is the browser's", (_, keys) => {
    expect(isBrowserShortcut(keys)).toBe(true);
  });

  test.each([
    ["a letter", press("r")],
    ["space for play and pause", press(" ")],
    ["select all", press("a", { ctrl: true })],
    ["copy", press("c", { ctrl: true })],
    ["paste", press("v", { ctrl: true })],
    ["undo", press("z", { ctrl: true })],
    ["arrow keys of a list", press("ArrowDown")],
    ["a word left in a field", press("ArrowLeft", { ctrl: true })],
    ["AltGr characters", press("r", { ctrl: true, alt: true })],
    ["Escape", press("Escape")],
  ])("%s is the page's", (_, keys) => {
    expect(isBrowserShortcut(keys)).toBe(false);
  });
});

describe("isTextField", () => {
  test("knows the fields the user types in", () => {
    document.body.innerHTML = `
      <input id="plain"><input id="search" type="search"><input id="box" type="checkbox">
      <input id="slider" type="range"><textarea id="area"></textarea>
      <div contenteditable="true"><span id="inside">x</span></div><button id="button">b</button>`;
    const byId = (id: string) => document.getElementById(id);
    expect(isTextField(byId("plain"))).toBe(true);
    expect(isTextField(byId("search"))).toBe(true);
    expect(isTextField(byId("area"))).toBe(true);
    expect(isTextField(byId("box"))).toBe(false);
    expect(isTextField(byId("slider"))).toBe(false);
    expect(isTextField(byId("button"))).toBe(false);
    expect(isTextField(null)).toBe(false);
  });
});

describe("installBrowserChromeGuard", () => {
  let uninstall: () => void;
  beforeEach(() => {
    document.body.innerHTML = `<input id="field"><div id="row">song</div>`;
    uninstall = installBrowserChromeGuard(window);
  });
  afterEach(() => uninstall());

  const dispatched = (target: Element, event: Event) => {
    target.dispatchEvent(event);
    return event.defaultPrevented;
  };
  const row = () => document.getElementById("row")!;
  const field = () => document.getElementById("field")!;

  test("holds back the context menu and browser keys outside text fields only", () => {
    const menu = () => new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    const reload = () => new KeyboardEvent("keydown", { key: "F5", bubbles: true, cancelable: true });
    const typing = () => new KeyboardEvent("keydown", { key: "a", bubbles: true, cancelable: true });
    expect(dispatched(row(), menu())).toBe(true);
    expect(dispatched(row(), reload())).toBe(true);
    expect(dispatched(row(), typing())).toBe(false);
    expect(dispatched(field(), menu())).toBe(false);
    expect(dispatched(field(), reload())).toBe(false);
  });

  test("holds back Ctrl+wheel zoom", () => {
    const wheel = (ctrlKey: boolean) => new WheelEvent("wheel", { ctrlKey, bubbles: true, cancelable: true });
    expect(dispatched(row(), wheel(true))).toBe(true);
    expect(dispatched(row(), wheel(false))).toBe(false);
  });

  test("grows a window below the minimum size back to it", () => {
    const resizeTo = vi.spyOn(window, "resizeTo").mockImplementation(() => {});
    vi.spyOn(window, "outerWidth", "get").mockReturnValue(700);
    vi.spyOn(window, "outerHeight", "get").mockReturnValue(650);
    window.dispatchEvent(new Event("resize"));
    expect(resizeTo).toHaveBeenCalledWith(900, 650);
    vi.restoreAllMocks();
  });

  test("stops when uninstalled", () => {
    uninstall();
    expect(dispatched(row(), new MouseEvent("contextmenu", { bubbles: true, cancelable: true }))).toBe(false);
    uninstall = () => {};
  });
});
