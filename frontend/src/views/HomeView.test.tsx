import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, test } from "vitest";
import { appStore } from "../store/appStore";
import type { Song } from "../store/records";
import { resetAppStore } from "../test/resetAppStore";
import { seedStore } from "../test/seedStore";
import { HomeView } from "./HomeView";
import { giveElementsHeight } from "../test/virtualRows";

// The sidebar and the shelves draw only what fits in view.
giveElementsHeight();

const song = (n: number): Song => ({
  id: `saved${String(n).padStart(6, "0")}`,
  title: `Saved ${n}`,
  artist: "a",
  duration: 60,
  image: `i${n}`,
});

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

  test("hundreds of playlists: the shelves in view are drawn in their grid places, the rest as the view scrolls", () => {
    const many = Array.from({ length: 200 }, (_, n) => ({ id: `p${n}`, name: `List ${n}`, songs: [] }));
    seedStore({ playlists: many });
    render(
      <div data-testid="view-area" style={{ overflowY: "auto" }}>
        <HomeView />
      </div>,
    );
    const shelves = screen.getByRole("region", { name: "Shelves" });
    const cards = () => within(shelves).getAllByRole("button", { name: /^List \d+, 0 songs$/ });
    expect(shelves.style.gridTemplateRows).toBe("repeat(51, 10.5rem)");
    expect(cards().length).toBeGreaterThan(4);
    expect(cards().length).toBeLessThan(60);
    expect(cards()[0]!.parentElement!.style.gridArea).toBe("1 / 3");

    const scroller = screen.getByTestId("view-area");
    // jsdom lays nothing out: the shelves move up as the view scrolls.
    shelves.getBoundingClientRect = () => ({ top: -scroller.scrollTop }) as DOMRect;
    act(() => {
      scroller.scrollTop = 51 * 11.5 * 16;
      fireEvent.scroll(scroller);
    });
    const last = cards().at(-1)!;
    expect([last.getAttribute("aria-label"), last.parentElement!.style.gridArea]).toEqual([
      "List 199, 0 songs",
      "51 / 4",
    ]);
    fireEvent.click(last);
    expect(appStore.getState().view).toEqual({ kind: "playlist", id: "p199" });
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
