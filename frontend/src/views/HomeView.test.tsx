import { fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, test } from "vitest";
import { appStore } from "../store/appStore";
import type { Song } from "../store/records";
import { resetAppStore } from "../test/resetAppStore";
import { seedStore } from "../test/seedStore";
import { HomeView } from "./HomeView";

const song = (n: number): Song => ({ id: `saved${String(n).padStart(6, "0")}`, title: `Saved ${n}`, artist: "a", duration: 60, image: `i${n}` });

describe("HomeView", { timeout: 30_000 }, () => {
  beforeEach(resetAppStore);

  test("with nothing saved shows the empty shelf, whose button opens search", () => {
    render(<HomeView />);
    expect(screen.getByText(/Your shelf is empty\./)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Search songs" }));
    expect(appStore.getState().view).toEqual({ kind: "search" });
  });

  test("one playlist and no downloads: the downloads shelf without play, the playlist's card, no recent strip", () => {
    seedStore({ playlists: [{ id: "p1", name: "Night drive", songs: [song(1)] }] });
    render(<HomeView />);
    const shelves = screen.getByRole("region", { name: "Shelves" });
    expect(within(shelves).getByRole("button", { name: "Downloads, 0 songs" })).toBeTruthy();
    expect(within(shelves).queryByRole("button", { name: "Play Downloads" })).toBeNull();
    fireEvent.click(within(shelves).getByRole("button", { name: "Night drive, 1 song" }));
    expect(appStore.getState().view).toEqual({ kind: "playlist", id: "p1" });
    expect(screen.queryByText("Recently saved")).toBeNull();
  });

  test("20 downloads give a strip of 14, newest first, each playing the strip from itself", () => {
    const downloads = Array.from({ length: 20 }, (_, i) => song(i + 1));
    seedStore({ downloaded: downloads });
    render(<HomeView />);
    const strip = screen.getByRole("region", { name: "Recently saved" });
    const cards = within(strip).getAllByRole("listitem");
    expect(cards).toHaveLength(14);
    expect(cards[0]!.textContent).toContain("Saved 20");
    fireEvent.click(within(cards[2]!).getByRole("button", { name: "Play Saved 18" }));
    const { queue, index, view } = appStore.getState();
    expect([queue.length, index, queue[index]!.title, view.kind]).toEqual([14, 2, "Saved 18", "home"]);
  });
});
