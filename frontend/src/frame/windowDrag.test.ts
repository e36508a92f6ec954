import { afterEach, describe, expect, it, vi } from "vitest";
import { inDragRegion, installWindowDrag } from "./windowDrag";

function layout() {
  document.body.innerHTML = `
    <div id="root" style="--mervo-drag: drag">
      <span id="gap"></span>
      <aside style="--mervo-drag: no-drag">
        <button id="nav"></button>
        <div id="brand" style="--mervo-drag: drag"><b id="word"></b></div>
      </aside>
    </div>
    <p id="outside"></p>`;
  return (id: string) => document.getElementById(id)!;
}

afterEach(() => {
  delete window.webkit;
  document.body.innerHTML = "";
});

describe("drag regions", () => {
  it("follow the nearest element that sets the property", () => {
    const byId = layout();
    const cases: [string, boolean][] = [
      ["gap", true],
      ["nav", false],
      ["word", true],
      ["outside", false],
    ];
    for (const [id, expected] of cases) expect(inDragRegion(byId(id)), id).toBe(expected);
  });

  it("ask the window to move on a primary press inside a region only", () => {
    const byId = layout();
    const postMessage = vi.fn();
    window.webkit = { messageHandlers: { mervoMoveWindow: { postMessage } } };
    const stop = installWindowDrag();

    const press = (id: string, button = 0) =>
      byId(id).dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true, button }));
    expect(press("word")).toBe(false); // default prevented: no text selection
    press("gap", 2);
    press("nav");
    press("outside");
    expect(postMessage).toHaveBeenCalledTimes(1);

    stop();
    press("word");
    expect(postMessage).toHaveBeenCalledTimes(1);
  });

  it("do nothing where the window offers no move", () => {
    const byId = layout();
    installWindowDrag();
    expect(byId("word").dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }))).toBe(true);
  });
});
