import { afterEach, describe, expect, it, vi } from "vitest";
import { inDragRegion, installWindowDrag, startsWindowMove } from "./windowDrag";

function layout() {
  document.body.innerHTML = `
    <div id="root" style="--mervo-drag: drag">
      <span id="gap"></span>
      <aside style="--mervo-drag: no-drag">
        <button id="nav"></button>
        <div id="brand" style="--mervo-drag: drag"><b id="word"></b></div>
      </aside>
      <input id="seek" type="range" />
      <div role="slider" id="custom-slider"><i id="thumb"></i></div>
      <label id="field-label">Keep up to</label>
      <ol id="queue" style="overflow-y: auto"><li id="entry"></li></ol>
      <ol id="short-list" style="overflow-y: auto"><li id="short-entry"></li></ol>
      <div id="clipped" style="overflow: hidden"><span id="clipped-text"></span></div>
    </div>
    <p id="outside"></p>`;
  // Only the queue holds more than it shows; the engine here lays nothing out.
  const queue = document.getElementById("queue")!;
  Object.defineProperty(queue, "scrollHeight", { value: 900 });
  Object.defineProperty(queue, "clientHeight", { value: 300 });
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

  it("never move the window from a control, a field or an area that scrolls", () => {
    const byId = layout();
    const cases: [string, boolean][] = [
      ["gap", true],
      ["seek", false],
      ["thumb", false],
      ["field-label", false],
      ["entry", false],
      ["queue", false],
      ["short-entry", true],
      ["clipped-text", true],
      ["word", true],
    ];
    for (const [id, expected] of cases) expect(startsWindowMove(byId(id)), id).toBe(expected);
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
    expect(press("seek")).toBe(true); // the slider keeps its press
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
