import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { appStore } from "../store/appStore";
import { resetAppStore } from "../test/resetAppStore";
import { bridgePlayModes, playModesEvent } from "./windowPlayModes";

vi.mock("../store/backend");

const postMessage = vi.fn();
let stop: () => void;

const ask = (detail: unknown) => window.dispatchEvent(new CustomEvent(playModesEvent, { detail }));
const modes = () => {
  const { shuffle, repeat } = appStore.getState();
  return { shuffle, repeat };
};

beforeEach(() => {
  resetAppStore();
  postMessage.mockClear();
  window.webkit = { messageHandlers: { mervoPlayModes: { postMessage } } };
  stop = bridgePlayModes(appStore);
});
afterEach(() => {
  stop();
  delete window.webkit;
});

describe("the window's shuffle and repeat", () => {
  test("are posted at the start and on each change, and not for other changes", () => {
    appStore.getState().setShuffle(true);
    appStore.getState().setRepeat("one");
    appStore.getState().setMode("download");
    expect(postMessage.mock.calls).toEqual([
      [{ shuffle: false, repeat: "off" }],
      [{ shuffle: true, repeat: "off" }],
      [{ shuffle: true, repeat: "one" }],
    ]);
  });

  test.each([
    ["shuffle on", { shuffle: true }, { shuffle: true, repeat: "off" }],
    ["repeat one", { repeat: "one" }, { shuffle: false, repeat: "one" }],
    ["a repeat the page has no such word for", { repeat: "Track" }, { shuffle: false, repeat: "off" }],
    ["a shuffle that is not a yes or no", { shuffle: "true" }, { shuffle: false, repeat: "off" }],
    ["nothing", null, { shuffle: false, repeat: "off" }],
  ])("a change asked for by the window (%s) applies only when it makes sense", (_, detail, after) => {
    ask(detail);
    expect(modes()).toEqual(after);
  });

  test("nothing is posted or heard once the exchange ends, nor where the window offers no handler", () => {
    stop();
    ask({ shuffle: true });
    appStore.getState().setRepeat("all");
    delete window.webkit;
    stop = bridgePlayModes(appStore);
    ask({ repeat: "one" });
    expect(postMessage).toHaveBeenCalledOnce();
    expect(modes()).toEqual({ shuffle: false, repeat: "all" });
  });
});
