import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { appStore } from "../store/appStore";
import * as backend from "../store/backend";
import type { Song } from "../store/records";
import { resetAppStore } from "../test/resetAppStore";
import { Player } from "./Player";

vi.mock("../store/backend");

const song = (n: number): Song => ({
  id: `song${n}`.padEnd(11, "_"),
  title: `Song ${n}`,
  artist: `Artist ${n}`,
  duration: 200,
  image: `https://img/${n}.jpg`,
});
const queue = [song(1), song(2), song(3)];

let play: ReturnType<typeof vi.spyOn>;
let paused = true;

beforeEach(() => {
  resetAppStore();
  appStore.setState({ mode: "stream" });
  vi.mocked(backend.PrepareStream).mockResolvedValue(null);
  paused = true;
  // jsdom has no media playback: the element reports what it was asked.
  play = vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(function (this: HTMLMediaElement) {
    paused = false;
    this.dispatchEvent(new Event("play"));
    return Promise.resolve();
  });
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(function (this: HTMLMediaElement) {
    if (paused) return;
    paused = true;
    this.dispatchEvent(new Event("pause"));
  });
  vi.spyOn(HTMLMediaElement.prototype, "paused", "get").mockImplementation(() => paused);
});
afterEach(() => vi.restoreAllMocks());

function startAt(index: number) {
  render(
    <>
      <input aria-label="Search" />
      <Player />
    </>,
  );
  act(() => appStore.getState().playQueue(queue, index));
  act(() => document.querySelector("audio")!.dispatchEvent(new Event("canplay")));
}

const pressSpace = (target: Element) => fireEvent.keyDown(target, { code: "Space", key: " " });

test("nothing shows before the first song, and the element has no source", () => {
  render(<Player />);
  expect(screen.queryByRole("button", { name: "Open now playing" })).toBeNull();
  expect(document.querySelector("audio")!.getAttribute("src")).toBeNull();
});

test("the bar names the song and its controls; Next is disabled on the last song, Previous is not", () => {
  startAt(2);
  expect(screen.getByRole("button", { name: "Open now playing" }).textContent).toBe("Song 3Artist 3");
  expect(screen.getByRole("button", { name: "Next" })).toHaveProperty("disabled", true);
  expect(screen.getByRole("button", { name: "Previous" })).toHaveProperty("disabled", false);
  expect(screen.getByRole("button", { name: "Pause" })).toBeTruthy();
});

test("the seek slider is filled to the played fraction", () => {
  startAt(0);
  const audio = document.querySelector("audio")!;
  Object.defineProperty(audio, "currentTime", { value: 85, configurable: true });
  act(() => audio.dispatchEvent(new Event("timeupdate")));
  expect(screen.getByRole("slider", { name: "Seek" }).style.getPropertyValue("--pct")).toBe("42.5%");
  expect(screen.getByRole("slider", { name: "Volume" }).style.getPropertyValue("--pct")).toBe("80%");
});

describe("Space", () => {
  test.each([
    ["the page", () => document.body, true],
    ["a focused button, which it does not press", () => screen.getByRole("button", { name: "Open now playing" }), true],
    ["the search field", () => screen.getByRole("textbox", { name: "Search" }), false],
    ["the seek slider", () => screen.getByRole("slider", { name: "Seek" }), false],
  ])("on %s toggles playback: %s", (_, target, toggles) => {
    startAt(0);
    const event = pressSpace(target());
    expect(appStore.getState().playing).toBe(!toggles);
    expect(event).toBe(!toggles); // suppressed exactly when it toggles
    expect(screen.queryByRole("region", { name: "Now playing" })).toBeNull();
  });
});

describe("the expanded view", () => {
  beforeEach(() => {
    startAt(2);
    fireEvent.click(screen.getByRole("button", { name: "Open now playing" }));
  });
  const view = () => screen.queryByRole("region", { name: "Now playing" });

  test("counts no song up next on the last song and closes on Escape wherever the focus is", () => {
    expect(within(view()!).getByText("Up next · 0")).toBeTruthy();
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Search" }), { key: "Escape", code: "Escape" });
    expect(view()).toBeNull();
  });

  test("stays open across a song change and closes with its button", () => {
    act(() => appStore.getState().playQueue(queue, 0));
    expect(within(view()!).getByText("Up next · 2")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Close now playing" }));
    expect(view()).toBeNull();
  });

  test("picking the current song keeps it playing; picking another plays it", () => {
    const entries = within(view()!).getAllByRole("listitem");
    const plays = play.mock.calls.length;
    fireEvent.click(within(entries[2]!).getByRole("button"));
    expect(play).toHaveBeenCalledTimes(plays);
    fireEvent.click(within(entries[0]!).getByRole("button"));
    expect(appStore.getState().index).toBe(0);
    expect(play).toHaveBeenCalledTimes(plays + 1);
    expect(document.querySelector("audio")!.getAttribute("src")).toBe(`/audio/${queue[0]!.id}`);
  });
});

test("the mute button shows the volume icon and mutes", () => {
  startAt(0);
  const mute = screen.getByRole("button", { name: "Mute" });
  expect(mute.querySelector("[data-icon]")!.getAttribute("data-icon")).toBe("Volume2");
  fireEvent.click(mute);
  expect(mute.querySelector("[data-icon]")!.getAttribute("data-icon")).toBe("VolumeX");
  expect(mute.getAttribute("aria-pressed")).toBe("true");
  fireEvent.change(screen.getByRole("slider", { name: "Volume" }), { target: { value: "0.3" } });
  expect(mute.querySelector("[data-icon]")!.getAttribute("data-icon")).toBe("Volume1");
});
