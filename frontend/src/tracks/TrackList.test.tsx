import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { ConfirmDialog } from "../components/ConfirmDialog";
import * as backend from "../store/backend";
import { appStore, useAppStore } from "../store/appStore";
import type { Song } from "../store/records";
import { resetAppStore } from "../test/resetAppStore";
import { seedStore } from "../test/seedStore";
import { giveElementsHeight } from "../test/virtualRows";
import { TrackList, type TrackListProps } from "./TrackList";

vi.mock("../store/backend");
const mocked = vi.mocked(backend);

const song = (n: number): Song => ({
  id: `song${String(n).padStart(7, "0")}`,
  title: `Song ${n}`,
  artist: `Artist ${n}`,
  duration: 100 + n,
  image: `https://img.test/${n}.jpg`,
});
const songs = [1, 2, 3, 4, 5].map(song);

giveElementsHeight();

function show(props: TrackListProps) {
  return render(
    <div style={{ overflowY: "auto" }}>
      <TrackList {...props} />
      <ConfirmDialog />
    </div>,
  );
}

const rows = () => screen.getAllByTestId("track-row");
const row = (n: number) => rows()[n - 1]!;
const tick = (title: string) => fireEvent.click(screen.getByRole("checkbox", { name: `Select ${title}` }));
const question = () => screen.getByRole("dialog").querySelector("h2")?.textContent;

// Rows, menus and the confirmation dialog are slow to draw in jsdom on a busy machine.
describe("TrackList", { timeout: 30_000 }, () => {
  beforeEach(() => {
    resetAppStore();
    vi.resetAllMocks();
  });

  test("search results cannot be selected, and the third plays before the downloads", () => {
    const downloads = [song(9), songs[2]!, song(8)];
    show({ songs, upNext: downloads });
    expect(screen.queryAllByRole("checkbox")).toEqual([]);
    fireEvent.doubleClick(within(row(3)).getByText("Song 3"));
    expect(appStore.getState().queue.map((s) => s.title)).toEqual(["Song 3", "Song 9", "Song 8"]);
    expect(appStore.getState().index).toBe(0);
  });

  test("in a playlist, double-clicking the fourth row queues the whole playlist from it", () => {
    show({ songs, playlistId: "p" });
    fireEvent.doubleClick(row(4));
    expect(appStore.getState().queue).toEqual(songs);
    expect(appStore.getState().index).toBe(3);
  });

  test.each([
    [
      "one song names its title",
      ["Song 2"],
      [],
      'Remove "Song 2" from this playlist?',
      "You can add it again from search.",
    ],
    [
      "one downloaded song",
      ["Song 1"],
      ["Song 1"],
      'Remove "Song 1" from this playlist?',
      "It'll stay in your downloads.",
    ],
    [
      "three songs never downloaded",
      ["Song 1", "Song 2", "Song 5"],
      [],
      "Remove 3 songs from this playlist?",
      "You can add them again from search.",
    ],
    [
      "three songs, two downloaded",
      ["Song 1", "Song 2", "Song 5"],
      ["Song 1", "Song 5"],
      "Remove 3 songs from this playlist?",
      "The 2 downloaded ones stay in your downloads.",
    ],
    [
      "two downloaded songs",
      ["Song 1", "Song 2"],
      ["Song 1", "Song 2"],
      "Remove 2 songs from this playlist?",
      "They'll stay in your downloads.",
    ],
  ])("removing from a playlist: %s, then removes them and clears the selection", (_, titles, onDisk, title, note) => {
    seedStore({
      playlists: [{ id: "p", name: "Mix", songs }],
      downloaded: songs.filter((s) => onDisk.includes(s.title)),
    });
    const { rerender } = show({ songs, playlistId: "p" });
    titles.forEach(tick);
    expect(screen.getByRole("toolbar", { name: "Selection" }).textContent).toContain(`${titles.length} selected`);
    fireEvent.click(screen.getByRole("button", { name: "Remove from playlist" }));
    expect(question()).toBe(title);
    expect(screen.getByRole("dialog").querySelector("p")?.textContent).toBe(note);
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));

    const left = appStore.getState().playlists[0]!.songs;
    expect(left.map((s) => s.title)).toEqual(songs.map((s) => s.title).filter((t) => !titles.includes(t)));
    rerender(
      <div style={{ overflowY: "auto" }}>
        <TrackList songs={left} playlistId="p" />
      </div>,
    );
    expect(screen.queryByRole("toolbar")).toBeNull();
    expect(screen.getByRole("checkbox", { name: "Select all" })).toBeTruthy();
  });

  test("Delete from disk is offered for the downloaded songs of the selection only", () => {
    seedStore({ downloaded: [songs[0]!] });
    show({ songs, playlistId: "p" });
    tick("Song 2");
    expect(screen.queryByRole("button", { name: "Delete from disk" })).toBeNull();
    tick("Song 1");
    fireEvent.click(screen.getByRole("button", { name: "Delete from disk" }));
    expect(question()).toBe('Delete "Song 1"?');
    mocked.DeleteDownload.mockResolvedValue(null);
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(mocked.DeleteDownload.mock.calls).toEqual([[songs[0]!.id]]);
    expect(screen.queryByRole("toolbar")).toBeNull();
  });

  test("while a row is selected a click on another toggles it; its play button only plays", () => {
    seedStore({ downloaded: songs });
    show({ songs, deletable: true });
    tick("Song 1");
    fireEvent.click(within(row(3)).getByText("Artist 3"));
    expect(screen.getByRole("toolbar").textContent).toContain("2 selected");
    fireEvent.click(within(row(4)).getByRole("button", { name: "Play" }));
    expect(appStore.getState().index).toBe(3);
    expect(screen.getByRole("toolbar").textContent).toContain("2 selected");
    fireEvent.click(within(row(3)).getByText("Artist 3"));
    expect(screen.getByRole("toolbar").textContent).toContain("1 selected");
  });

  test("a click on a row toggles nothing while no row is selected", () => {
    show({ songs, playlistId: "p" });
    fireEvent.click(within(row(2)).getByText("Artist 2"));
    expect(screen.queryByRole("toolbar")).toBeNull();
  });

  test("Select all selects every row and clears them again; Escape clears too", () => {
    show({ songs, playlistId: "p" });
    fireEvent.click(screen.getByRole("checkbox", { name: "Select all" }));
    expect(screen.getByRole("toolbar").textContent).toContain("5 selected");
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.queryByRole("toolbar")).toBeNull();
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.getByRole("checkbox", { name: "Select all" })).toHaveProperty("checked", false);
  });

  test("an Escape that cancels a confirmation keeps the selection; the next one clears it", () => {
    seedStore({ playlists: [{ id: "p", name: "Mix", songs }] });
    show({ songs, playlistId: "p" });
    tick("Song 1");
    tick("Song 2");
    fireEvent.click(screen.getByRole("button", { name: "Remove from playlist" }));
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(appStore.getState().confirm).toBeNull();
    expect(screen.getByRole("toolbar").textContent).toContain("2 selected");
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.queryByRole("toolbar")).toBeNull();
  });

  test("a song listed twice shows two rows that tick together", () => {
    const twice = [songs[0]!, songs[1]!, songs[0]!];
    show({ songs: twice, playlistId: "p" });
    expect(rows()).toHaveLength(3);
    fireEvent.click(screen.getAllByRole("checkbox", { name: "Select Song 1" })[0]!);
    const boxes = screen.getAllByRole("checkbox", { name: "Select Song 1" });
    expect(boxes.map((box) => (box as HTMLInputElement).checked)).toEqual([true, true]);
    expect(screen.getByRole("toolbar").textContent).toContain("2 selected");
  });

  test("the current song's row is marked", () => {
    appStore.setState({ queue: [songs[1]!], index: 0 });
    show({ songs });
    expect(rows().map((r) => r.getAttribute("aria-current"))).toEqual([null, "true", null, null, null]);
  });

  test("only the rows in view are drawn from a long list", () => {
    const many = Array.from({ length: 5000 }, (_, i) => song(i));
    show({ songs: many, playlistId: "p" });
    expect(rows().length).toBeLessThan(40);
    fireEvent.click(screen.getByRole("checkbox", { name: "Select all" }));
    expect(screen.getByRole("toolbar").textContent).toContain("5000 selected");
  });
});

describe("download state of a row", { timeout: 30_000 }, () => {
  beforeEach(() => {
    resetAppStore();
    vi.resetAllMocks();
  });

  const one = song(1);
  test.each([
    [
      "downloading wins over everything",
      { downloaded: [one], downloading: [one.id], errors: { [one.id]: "x" } },
      false,
      "progressbar",
      "Downloading",
    ],
    ["on disk in the downloads offers deletion", { downloaded: [one] }, true, "button", "Delete song"],
    ["on disk elsewhere is a mark", { downloaded: [one], errors: { [one.id]: "old" } }, false, "img", "Downloaded"],
    ["a failure offers a retry", { errors: { [one.id]: "Video unavailable" } }, false, "button", "Retry download"],
    ["otherwise a download button", {}, false, "button", "Download"],
  ] as const)("%s", (_, seed, deletable, role, name) => {
    seedStore(seed as Parameters<typeof seedStore>[0]);
    show({ songs: [one], deletable });
    expect(within(row(1)).getByRole(role, { name })).toBeTruthy();
  });

  test("the retry mark carries the error and a successful retry shows the check mark", async () => {
    seedStore({ errors: { [one.id]: "Video unavailable" } });
    show({ songs: [one] });
    const retry = screen.getByRole("button", { name: "Retry download" });
    expect(retry.getAttribute("title")).toBe("Video unavailable");
    mocked.Download.mockResolvedValue([]);
    await act(async () => fireEvent.click(retry));
    expect(mocked.Download).toHaveBeenCalledWith(one.id, appStore.getState().cacheLimit);
    expect(within(row(1)).getByRole("img", { name: "Downloaded" })).toBeTruthy();
  });
});

describe("a track list from the keyboard and with modifier clicks", { timeout: 30_000 }, () => {
  beforeEach(() => {
    resetAppStore();
    vi.resetAllMocks();
  });

  const grid = () => screen.getByRole("grid");
  const key = (name: string, mods: object = {}) => fireEvent.keyDown(grid(), { key: name, ...mods });
  const selectedTitles = () =>
    rows()
      .filter((r) => r.getAttribute("aria-selected") === "true")
      .map((r) => within(r).getByText(/^Song \d$/).textContent);

  test("Shift+click selects a range from the last clicked row and Ctrl+click toggles one", () => {
    show({ songs, playlistId: "p" });
    fireEvent.click(row(2));
    fireEvent.click(row(4), { shiftKey: true });
    expect(selectedTitles()).toEqual(["Song 2", "Song 3", "Song 4"]);
    fireEvent.click(row(3), { ctrlKey: true });
    expect(selectedTitles()).toEqual(["Song 2", "Song 4"]);
  });

  test("arrows move the focus ring, Shift extends, Enter plays, Ctrl+A selects all", () => {
    show({ songs, playlistId: "p" });
    grid().focus();
    key("Home");
    key("ArrowDown");
    expect(grid().getAttribute("aria-activedescendant")).toBe(row(2).id);
    key("ArrowDown", { shiftKey: true });
    expect(selectedTitles()).toEqual(["Song 2", "Song 3"]);
    key("Enter");
    expect(appStore.getState().index).toBe(2);
    key("a", { ctrlKey: true });
    expect(screen.getByRole("toolbar").textContent).toContain("5 selected");
  });

  test("Alt+↓ moves the focused row and the selection with it, and says so", () => {
    const id = appStore.getState().createPlaylist("Mix");
    appStore.getState().setPlaylistSongs(id, songs);
    function Playlist() {
      return <TrackList songs={useAppStore((s) => s.playlists[0]!.songs)} playlistId={id} />;
    }
    render(<Playlist />);
    fireEvent.click(row(1));
    fireEvent.click(row(2), { shiftKey: true });
    grid().focus();
    key("ArrowDown", { altKey: true });
    const order = () => appStore.getState().playlists[0]!.songs.map((s) => s.title);
    expect(order()).toEqual(["Song 3", "Song 1", "Song 2", "Song 4", "Song 5"]);
    expect(screen.getByText("Moved 2 songs to position 2 of 5.")).toBeTruthy();
    key("ArrowUp", { altKey: true });
    key("ArrowUp", { altKey: true });
    expect(order()).toEqual(["Song 1", "Song 2", "Song 3", "Song 4", "Song 5"]);
  });

  test("Delete asks the list's removal question for the focused row", () => {
    show({ songs, playlistId: "p" });
    grid().focus();
    key("Home");
    key("Delete");
    expect(question()).toBe('Remove "Song 1" from this playlist?');
  });
});
