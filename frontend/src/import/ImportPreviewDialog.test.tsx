import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { appStore } from "../store/appStore";
import * as backend from "../store/backend";
import type { ImportedPlaylist, Song, Track } from "../store/records";
import { resetAppStore } from "../test/resetAppStore";
import { seedStore } from "../test/seedStore";
import { ImportPreviewDialog } from "./ImportPreviewDialog";
import { formatEstimate, formatPlaytime, previewTotals } from "./previewTotals";

vi.mock("../store/backend");
const mocked = vi.mocked(backend);

const gibibyte = 1024 ** 3;

function tracks(from: number, count: number, duration = 200): Track[] {
  return Array.from({ length: count }, (_, i) => ({
    uri: `spotify:track:${from + i}`,
    title: `T${from + i}`,
    artist: "A",
    duration,
  }));
}

const song = (id: string, duration: number): Song => ({ id, title: id, artist: "A", duration, image: "" });

describe("previewTotals", () => {
  test("counts shared tracks once, with the duration of their last occurrence", () => {
    const first = { name: "One", tracks: tracks(0, 20) };
    const second = { name: "Two", tracks: [...tracks(10, 10, 300), ...tracks(100, 5)] };
    const totals = previewTotals([first, second], [], 0);
    expect(totals).toMatchObject({ unique: 25, total: 35, seconds: 10 * 200 + 10 * 300 + 5 * 200, measured: false });
    expect(totals.estimatedBytes).toBe(totals.seconds * 16500);
  });

  test.for([
    { case: "600 s of music is too little to measure", songs: [song("a", 600)], bytes: 10 ** 9, rate: 16500 },
    { case: "a disk usage of 0 is no measure", songs: [song("a", 601)], bytes: 0, rate: 16500 },
    {
      case: "above 600 s with bytes on disk, the library's own rate",
      songs: [song("a", 500), song("b", 500)],
      bytes: 40000 * 1000,
      rate: 40000,
    },
  ])("$case", ({ songs, bytes, rate }) => {
    const totals = previewTotals([{ name: "P", tracks: tracks(0, 1, 100) }], songs, bytes);
    expect(totals.estimatedBytes).toBe(100 * rate);
    expect(totals.measured).toBe(rate !== 16500);
  });

  test.for([
    [3599, "1h 0m"],
    [1500, "25m"],
    [11100, "3h 5m"],
    [29, "0m"],
    [30, "1m"],
    [0, "0m"],
  ] as const)("a playtime of %i s reads %s", ([seconds, text]) => {
    expect(formatPlaytime(seconds)).toBe(text);
  });

  test.for([
    [gibibyte, "~1.00 GB"],
    [gibibyte - 1, "~1024.0 MB"],
    [0, "~0.0 MB"],
  ] as const)("an estimate of %i bytes reads %s", ([bytes, text]) => {
    expect(formatEstimate(bytes)).toBe(text);
  });
});

describe("ImportPreviewDialog", () => {
  const shared = tracks(0, 10);
  const pendingImport: ImportedPlaylist[] = [
    { name: "Road trip", tracks: [...shared, ...tracks(100, 1190)] },
    { name: "Focus", tracks: [...shared, ...tracks(2000, 5)] },
  ];

  beforeEach(() => {
    vi.resetAllMocks();
    resetAppStore();
    mocked.DiskUsage.mockResolvedValue(0);
  });

  async function open(playlists = pendingImport) {
    render(<ImportPreviewDialog />);
    await act(async () => appStore.setState({ pendingImport: playlists }));
  }

  const importButton = () => screen.getByRole("button", { name: /^Import \d+ playlists?$/ });
  const tile = (label: string) => screen.getByText(label).parentElement!;

  test("shows the distinct tracks, the shared ones, the mode and the three figures", async () => {
    await open();
    expect(screen.getByRole("heading").textContent).toBe("1,205 tracks, ready to go");
    expect(screen.getByRole("dialog").textContent).toContain(
      "10 appear in more than one playlist and download once. Songs are matched on YouTube and streamed when you play them. Nothing is downloaded.",
    );
    expect(tile("Tracks").textContent).toBe("Tracks1,205");
    expect(tile("Playtime").textContent).toBe("Playtime66h 57m");
    expect(tile("Est. size").getAttribute("title")).toBe("Assuming ~130 kbps audio");
    expect(importButton().textContent).toBe("Import 2 playlists");
    expect(screen.getByText("1200 songs")).toBeTruthy();
    expect(mocked.DiskUsage).toHaveBeenCalledOnce();
  });

  test("in download mode with a measured library says so", async () => {
    appStore.setState({ mode: "download" });
    seedStore({ downloaded: [song("aaaaaaaaaaa", 1000)] });
    mocked.DiskUsage.mockResolvedValue(20_000_000);
    await open([{ name: "Solo", tracks: tracks(0, 3) }]);
    expect(screen.getByRole("dialog").textContent).toContain(
      "Songs are matched on YouTube, then downloaded in parallel into your library.",
    );
    expect(screen.getByRole("dialog").textContent).not.toContain("appear in more than one");
    expect(tile("Est. size").getAttribute("title")).toBe("Based on your library's average bitrate");
    expect(tile("Est. size").textContent).toBe("Est. size~11.4 MB");
    expect(importButton().textContent).toBe("Import 1 playlist");
  });

  test("unticking changes the figures; with none ticked the import is disabled", async () => {
    await open();
    fireEvent.click(screen.getByText("Focus"));
    expect(screen.getByRole("heading").textContent).toBe("1,200 tracks, ready to go");
    expect(screen.getByRole("dialog").textContent).not.toContain("appear in more than one");
    expect(importButton().textContent).toBe("Import 1 playlist");
    fireEvent.click(screen.getByText("Road trip"));
    expect(importButton().textContent).toBe("Import 0 playlists");
    expect((importButton() as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("Road trip").className).toContain("line-through");
  });

  test.for(["Cancel", "Escape"])("closing with %s creates nothing", async (how) => {
    await open();
    if (how === "Cancel") fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    else fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(appStore.getState().pendingImport).toBeNull();
    expect(appStore.getState().playlists).toEqual([]);
    expect(mocked.Match).not.toHaveBeenCalled();
  });

  /** The texts that the dialog's words took while something ran. */
  async function wordsDuring(action: () => void): Promise<string[]> {
    const texts: string[] = [];
    const observer = new MutationObserver((records) =>
      records.forEach((record) => record.type === "characterData" && texts.push(record.target.textContent ?? "")),
    );
    observer.observe(screen.getByRole("dialog"), { subtree: true, characterData: true });
    await act(async () => action());
    observer.disconnect();
    return texts;
  }

  test.for(["Cancel", "Import"])("closing with %s keeps the words on screen while the dialog leaves", async (how) => {
    mocked.Match.mockRejectedValue("no match");
    await open();
    fireEvent.click(screen.getByText("Focus"));
    const button = how === "Cancel" ? screen.getByRole("button", { name: "Cancel" }) : importButton();
    await expect(wordsDuring(() => fireEvent.click(button))).resolves.toEqual([]);
  });

  test("importing closes the preview and creates the chosen playlists only", async () => {
    mocked.Match.mockRejectedValue("no match");
    await open();
    fireEvent.click(screen.getByText("Road trip"));
    await act(async () => fireEvent.click(importButton()));
    expect(appStore.getState().pendingImport).toBeNull();
    expect(appStore.getState().playlists.map((p) => p.name)).toEqual(["Focus"]);
  });

  test("a new choice of files starts with every playlist ticked", async () => {
    await open();
    fireEvent.click(screen.getByText("Focus"));
    await act(async () => appStore.setState({ pendingImport: [...pendingImport] }));
    expect(importButton().textContent).toBe("Import 2 playlists");
  });
});
