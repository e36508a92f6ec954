import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { Menu, MenuContent, MenuItem, MenuTrigger } from "../components/Menu";
import { appStore } from "../store/appStore";
import * as backend from "../store/backend";
import type { Song } from "../store/records";
import { formatDuration } from "../store/format";
import { resetAppStore } from "../test/resetAppStore";
import { giveElementsHeight } from "../test/virtualRows";
import { Player } from "./Player";
import { TransportControls } from "./TransportControls";
import { VolumeControl } from "./VolumeControl";

vi.mock("../store/backend");
// Wrapped so that a test can tell which parts a change draws again.
vi.mock("./TransportControls", async (original) => {
  const actual = await original<typeof import("./TransportControls")>();
  return { ...actual, TransportControls: vi.fn(actual.TransportControls) };
});
vi.mock("./VolumeControl", async (original) => {
  const actual = await original<typeof import("./VolumeControl")>();
  return { ...actual, VolumeControl: vi.fn(actual.VolumeControl) };
});
vi.mock("../store/format", async (original) => {
  const actual = await original<typeof import("../store/format")>();
  return { ...actual, formatDuration: vi.fn(actual.formatDuration) };
});

const song = (n: number): Song => ({
  id: `song${n}`.padEnd(11, "_"),
  title: `Song ${n}`,
  artist: `Artist ${n}`,
  duration: 200,
  image: `https://img/${n}.jpg`,
});
const queue = [song(1), song(2), song(3)];

// jsdom has no Media Session: this one records what the player tells it.
const session = { setPositionState: vi.fn(), setActionHandler: vi.fn(), metadata: null, playbackState: "none" };
Object.defineProperty(navigator, "mediaSession", { value: session, configurable: true });
globalThis.MediaMetadata = class {
  constructor(init: MediaMetadataInit) {
    Object.assign(this, init);
  }
} as unknown as typeof MediaMetadata;

let play: ReturnType<typeof vi.spyOn>;
let paused = true;

beforeEach(() => {
  // A place kept by an earlier test would be picked up at the player's start.
  localStorage.clear();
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
giveElementsHeight();

function startAt(index: number, songs = queue) {
  render(
    <>
      <input aria-label="Search" />
      <Player />
    </>,
  );
  act(() => appStore.getState().playQueue(songs, index, "Evening"));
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
  const [seekFill, volumeFill] = screen.getAllByTestId("slider-fill");
  expect(seekFill!.style.transform).toBe("scaleX(0.425)");
  expect(volumeFill!.style.transform).toBe("scaleX(0.8)");
});

describe("a new position while playing", () => {
  function positionAt(seconds: number) {
    const audio = document.querySelector("audio")!;
    Object.defineProperty(audio, "currentTime", { value: seconds, configurable: true });
    act(() => audio.dispatchEvent(new Event("timeupdate")));
  }

  test("draws again only the slider and, on a new second, the elapsed time", () => {
    startAt(0);
    positionAt(10);
    vi.mocked(TransportControls).mockClear();
    vi.mocked(VolumeControl).mockClear();
    vi.mocked(formatDuration).mockClear();
    positionAt(10.25);
    expect(vi.mocked(formatDuration)).not.toHaveBeenCalled();
    positionAt(11.05);
    expect(vi.mocked(formatDuration).mock.calls).toEqual([[11]]);
    expect(vi.mocked(TransportControls)).not.toHaveBeenCalled();
    expect(vi.mocked(VolumeControl)).not.toHaveBeenCalled();
    expect(screen.getByText("0:11")).toBeTruthy();
  });

  test("moves the slider only with a new second, to the position itself", () => {
    startAt(0);
    positionAt(10);
    const slider = screen.getByRole<HTMLInputElement>("slider", { name: "Seek" });
    const [fill] = screen.getAllByTestId("slider-fill");
    positionAt(10.75);
    expect([fill!.style.transform, slider.value]).toEqual(["scaleX(0.05)", "10"]);
    positionAt(11.3);
    expect([fill!.style.transform, slider.value]).toEqual(["scaleX(0.0565)", "11.3"]);
  });

  test("lets a key on the slider step from the position, not the one drawn", () => {
    startAt(0);
    positionAt(10);
    positionAt(10.75);
    const slider = screen.getByRole<HTMLInputElement>("slider", { name: "Seek" });
    fireEvent.keyDown(slider, { key: "ArrowRight" });
    expect(slider.value).toBe("10.75");
  });

  test("is told to the media session only when it jumps", () => {
    startAt(0);
    positionAt(10);
    session.setPositionState.mockClear();
    positionAt(10.25);
    positionAt(10.5);
    expect(session.setPositionState).not.toHaveBeenCalled();
    positionAt(95);
    positionAt(3);
    expect(session.setPositionState.mock.calls.map(([state]) => state.position)).toEqual([95, 3]);
    session.setPositionState.mockClear();
    act(() => appStore.getState().setPlaying(false));
    expect(session.setPositionState).toHaveBeenCalledWith({ duration: 200, position: 3, playbackRate: 1 });
  });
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

describe("Up next with songs of one's own", () => {
  const five = [1, 2, 3, 4, 5].map(song);
  const extra = [song(8), song(9)];
  beforeEach(() => {
    startAt(0, five);
    act(() => appStore.getState().addToQueue(extra));
    fireEvent.click(screen.getByRole("button", { name: "Open now playing" }));
  });
  const upNext = () => screen.getByRole("region", { name: "Up next" });
  const titles = () =>
    within(upNext())
      .getAllByRole("listitem")
      .map((item) => item.querySelector("h3")?.textContent ?? item.querySelector(".font-medium")?.textContent);

  test("shows the queued part and the list's part under their headings, counting both", () => {
    expect(within(upNext()).getByText("Up next · 6")).toBeTruthy();
    expect(titles()).toEqual([
      "Song 1",
      "Next in queue",
      "Song 8",
      "Song 9",
      "Next from: Evening",
      "Song 2",
      "Song 3",
      "Song 4",
      "Song 5",
    ]);
  });

  test("removes an entry, moves one with Alt+arrows keeping the focus, and clears the queued part", () => {
    fireEvent.click(within(upNext()).getByRole("button", { name: "Remove Song 3 from Up next" }));
    const song8 = within(upNext()).getByText("Song 8").closest("button")!;
    song8.focus();
    fireEvent.keyDown(song8, { key: "ArrowDown", altKey: true });
    expect(titles()).toEqual([
      "Song 1",
      "Next in queue",
      "Song 9",
      "Song 8",
      "Next from: Evening",
      "Song 2",
      "Song 4",
      "Song 5",
    ]);
    // An entry does not leave its part.
    fireEvent.keyDown(within(upNext()).getByText("Song 8").closest("button")!, { key: "ArrowDown", altKey: true });
    expect(titles()[3]).toBe("Song 8");
    fireEvent.click(within(upNext()).getByRole("button", { name: "Clear queue" }));
    expect(titles()).toEqual(["Song 1", "Next from: Evening", "Song 2", "Song 4", "Song 5"]);
  });

  test("draws only the rows in view of a long queue", () => {
    act(() =>
      appStore.getState().playQueue(
        Array.from({ length: 10_000 }, (_, i) => song(i + 10)),
        0,
        "Everything",
      ),
    );
    expect(within(upNext()).getByText("Up next · 10001")).toBeTruthy();
    expect(within(upNext()).getAllByRole("listitem").length).toBeLessThan(40);
  });
});

describe("the keys", () => {
  const key = (init: KeyboardEventInit, target: Element = document.body) => fireEvent.keyDown(target, init);
  const audio = () => document.querySelector("audio")!;

  test("arrows seek and change the volume, letters switch shuffle, repeat and mute", () => {
    startAt(0);
    Object.defineProperty(audio(), "currentTime", { value: 50, writable: true, configurable: true });
    key({ key: "ArrowRight" });
    expect(audio().currentTime).toBe(55);
    key({ key: "ArrowLeft", shiftKey: true });
    expect(audio().currentTime).toBe(25);
    key({ key: "ArrowDown" });
    expect(screen.getByRole("slider", { name: "Volume" })).toHaveProperty("value", "0.75");
    key({ key: "s" });
    key({ key: "r" });
    key({ key: "r" });
    expect(screen.getByRole("button", { name: "Shuffle" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("button", { name: "Repeat: one" }).textContent).toBe("1");
    key({ key: "m" });
    expect(screen.getByRole("button", { name: "Mute" }).getAttribute("aria-pressed")).toBe("true");
  });

  test("typed into a text field, they stay text", () => {
    startAt(0);
    key({ key: "s" }, screen.getByRole("textbox", { name: "Search" }));
    expect(appStore.getState().shuffle).toBe(false);
  });

  test("? opens the Keyboard shortcuts dialog; the buttons name their keys", () => {
    startAt(0);
    key({ key: "?", shiftKey: true });
    const dialog = screen.getByRole("dialog", { name: "Keyboard shortcuts" });
    expect(within(dialog).getByText("Ctrl + F or /")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Next", hidden: true }).getAttribute("title")).toBe("Next (Ctrl + →)");
  });
});

describe("Space beside a menu", () => {
  const selected = vi.fn();
  function withMenu() {
    render(
      <>
        <Menu modal={false}>
          <MenuTrigger>More options</MenuTrigger>
          <MenuContent>
            <MenuItem onSelect={selected}>Play next</MenuItem>
          </MenuContent>
        </Menu>
        <Player />
      </>,
    );
    act(() => appStore.getState().playQueue(queue, 0));
    act(() => document.querySelector("audio")!.dispatchEvent(new Event("canplay")));
  }
  const space = (target: Element) => {
    fireEvent.keyDown(target, { code: "Space", key: " " });
    fireEvent.keyUp(target, { code: "Space", key: " " });
  };

  test("on the menu's button it toggles playback and leaves the menu closed", () => {
    withMenu();
    const trigger = screen.getByRole("button", { name: "More options" });
    trigger.focus();
    space(trigger);
    expect(appStore.getState().playing).toBe(false);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  test("on a menu entry it chooses the entry and leaves playback alone", () => {
    withMenu();
    fireEvent.keyDown(screen.getByRole("button", { name: "More options" }), { key: "Enter", code: "Enter" });
    const entry = screen.getByRole("menuitem", { name: "Play next" });
    space(entry);
    expect(selected).toHaveBeenCalledOnce();
    expect(appStore.getState().playing).toBe(true);
  });
});
