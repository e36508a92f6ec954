import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import * as backend from "../store/backend";
import { appStore } from "../store/appStore";
import type { Song } from "../store/records";
import { resetAppStore } from "../test/resetAppStore";
import { seedStore } from "../test/seedStore";
import { giveElementsHeight } from "../test/virtualRows";
import { DownloadsView } from "./DownloadsView";
import { PlaylistView } from "./PlaylistView";

vi.mock("../store/backend");
const mocked = vi.mocked(backend);

const song = (n: number, duration = 60): Song => ({
  id: `track${String(n).padStart(6, "0")}`,
  title: `Track ${n}`,
  artist: "a",
  duration,
  image: "",
});
const three = [song(1, 200), song(2, 215), song(3, 190)];

giveElementsHeight();

const subtitle = () => screen.getByRole("banner").querySelector("p")?.textContent;
const glow = () => screen.getByTestId("header-glow").style.backgroundColor;

describe("PlaylistView", { timeout: 30_000 }, () => {
  beforeEach(() => {
    resetAppStore();
    vi.resetAllMocks();
  });

  test("a playlist of three songs: subtitle with minutes, play from the first, download the missing", () => {
    seedStore({ playlists: [{ id: "p", name: "Mix", songs: three }], downloaded: [three[0]!] });
    mocked.Download.mockReturnValue(new Promise(() => {}));
    render(<PlaylistView id="p" />);
    expect(subtitle()).toBe("3 songs · 10 min");
    fireEvent.click(screen.getAllByRole("button", { name: "Play" })[0]!);
    expect(appStore.getState()).toMatchObject({ queue: three, index: 0 });

    const downloadAll = screen.getByRole("button", { name: "Download playlist" });
    expect(downloadAll.getAttribute("title")).toBe("Download 2 songs");
    fireEvent.click(downloadAll);
    expect(mocked.Download.mock.calls.map(([id]) => id)).toEqual([three[1]!.id, three[2]!.id]);
  });

  test("a double-click on the title renames in place: Enter saves, Escape cancels, a blank name is refused", () => {
    seedStore({ playlists: [{ id: "p", name: "Mix", songs: three }] });
    render(<PlaylistView id="p" />);
    const name = () => appStore.getState().playlists[0]!.name;
    const edit = (typed: string, key: string) => {
      fireEvent.doubleClick(screen.getByRole("heading", { level: 1 }));
      const field = screen.getByRole("textbox", { name: "Playlist name" });
      fireEvent.change(field, { target: { value: typed } });
      fireEvent.keyDown(field, { key });
    };
    edit("  Road trip ", "Enter");
    expect(name()).toBe("Road trip");
    edit("Something else", "Escape");
    expect(name()).toBe("Road trip");
    edit("   ", "Enter");
    expect(name()).toBe("Road trip");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Road trip");
  });

  test.each([
    ["all downloaded has no download-all button", [1, 2, 3], null],
    ["one missing still says songs", [1, 2], "Download 1 songs"],
  ])("%s", (_, onDisk, tooltip) => {
    seedStore({ playlists: [{ id: "p", name: "Mix", songs: three }], downloaded: onDisk.map((n) => three[n - 1]!) });
    render(<PlaylistView id="p" />);
    expect(screen.queryByRole("button", { name: "Download playlist" })?.getAttribute("title") ?? null).toBe(
      tooltip as string | null,
    );
  });

  test("an empty playlist shows the empty state, and an import in progress shows its count", () => {
    seedStore({ playlists: [{ id: "p", name: "Empty", songs: [] }] });
    const { rerender } = render(<PlaylistView id="p" />);
    expect(subtitle()).toBe("0 songs");
    expect(screen.getByText("Nothing here yet.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Find songs" }));
    expect(appStore.getState().view).toEqual({ kind: "search" });

    act(() => appStore.getState().setImportProgress("p", 7, 2));
    rerender(<PlaylistView id="p" />);
    expect(subtitle()).toBe("0 songs · importing 2 of 7");
    expect(screen.queryByText("Nothing here yet.")).toBeNull();
  });

  test("an unknown playlist shows nothing; the same id always glows in the same colour", () => {
    expect(render(<PlaylistView id="missing" />).container.innerHTML).toBe("");
    seedStore({ playlists: [{ id: "abc", name: "A", songs: [] }] });
    const first = render(<PlaylistView id="abc" />);
    const colour = glow();
    first.unmount();
    render(<PlaylistView id="abc" />);
    expect(glow()).toBe(colour);
    expect(colour).toBe("rgb(46, 60, 184)"); // hsl(234 60% 45%): hueOf("abc") is 234
  });
});

describe("DownloadsView", { timeout: 30_000 }, () => {
  beforeEach(() => {
    resetAppStore();
    vi.resetAllMocks();
  });

  test("with no downloads: 0 songs · 0.0 MB on disk and the empty line", async () => {
    mocked.DiskUsage.mockResolvedValue(0);
    await act(async () => render(<DownloadsView />));
    expect(subtitle()).toBe("0 songs · 0.0 MB on disk");
    expect(glow()).toBe("rgb(184, 119, 46)"); // hsl(32 60% 45%)
    expect(screen.getByText("Songs you download or play will gather here.")).toBeTruthy();
  });

  test("disk usage is asked again when the number of downloads changes, not when a trim swapped one", async () => {
    seedStore({ downloaded: [song(1), song(2)] });
    mocked.DiskUsage.mockResolvedValue(50_646_630);
    await act(async () => render(<DownloadsView />));
    expect(subtitle()).toBe("2 songs · 48.3 MB on disk");
    expect(mocked.DiskUsage).toHaveBeenCalledTimes(1);

    mocked.Download.mockResolvedValue([song(1).id]);
    await act(() => appStore.getState().download(song(3)));
    expect(mocked.DiskUsage).toHaveBeenCalledTimes(1);

    mocked.Download.mockResolvedValue([]);
    mocked.DiskUsage.mockResolvedValue(2 * 1024 ** 3);
    await act(() => appStore.getState().download(song(4)));
    expect(mocked.DiskUsage).toHaveBeenCalledTimes(2);
    expect(subtitle()).toBe("3 songs · 2.00 GB on disk");
  });
});
