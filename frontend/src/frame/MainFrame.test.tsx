import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { appStore } from "../store/appStore";
import { resetAppStore } from "../test/resetAppStore";
import { seedStore } from "../test/seedStore";
import { MainFrame } from "./MainFrame";
import { FrameSlotsProvider } from "./slots";
import { giveElementsHeight } from "../test/virtualRows";

// The sidebar and the shelves draw only what fits in view.
giveElementsHeight();

const slots = {
  homeView: () => <p>home view</p>,
  searchView: () => <p>search view</p>,
  playlistView: ({ id }: { id: string }) => <p>playlist {id}</p>,
};

function renderFrame() {
  return render(
    <FrameSlotsProvider value={slots}>
      <MainFrame />
    </FrameSlotsProvider>,
  );
}

const playlists = [
  { id: "p1", name: "Morning", songs: [] },
  { id: "p2", name: "Night", songs: [] },
];

const navigation = () => within(screen.getByRole("navigation", { name: "Navigation" }));
const playlistList = () => within(screen.getByRole("navigation", { name: "Playlists" }));
const viewArea = () => screen.getByTestId("view-area");

describe("the sidebar", () => {
  beforeEach(resetAppStore);

  test.each([
    [[], ""],
    [["aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc"], "3"],
  ])("the Downloads entry counts the downloaded ids, known or not (%j)", (ids, count) => {
    seedStore({ unknownDownloads: ids });
    renderFrame();
    expect(navigation().getByRole("button", { name: /Downloads/ }).textContent).toBe(`Downloads${count}`);
  });

  test("marks the entry of the current view and switches views on click", () => {
    renderFrame();
    expect(navigation().getByRole("button", { name: "Listen now" }).getAttribute("aria-current")).toBe("page");
    fireEvent.click(navigation().getByRole("button", { name: "Search" }));
    expect(appStore.getState().view).toEqual({ kind: "search" });
    expect(navigation().getByRole("button", { name: "Search" }).getAttribute("aria-current")).toBe("page");
    expect(navigation().getByRole("button", { name: "Listen now" }).getAttribute("aria-current")).toBeNull();
    expect(screen.getByText("search view")).toBeTruthy();
  });

  test("a playlist on screen is the only active entry", () => {
    appStore.setState({ playlists, view: { kind: "playlist", id: "p2" } });
    renderFrame();
    const active = screen.getAllByRole("button").filter((b) => b.getAttribute("aria-current") === "page");
    expect(active.map((b) => b.textContent)).toEqual(["Night0 songs"]);
  });

  test("a library of hundreds of playlists draws the entries in view, and the rest as the list scrolls", () => {
    const many = Array.from({ length: 300 }, (_, n) => ({ id: `p${n}`, name: `List ${n}`, songs: [] }));
    appStore.setState({ playlists: many, view: { kind: "playlist", id: "p299" } });
    renderFrame();
    const drawn = () => playlistList().getAllByRole("listitem");
    expect(drawn().length).toBeGreaterThan(5);
    expect(drawn().length).toBeLessThan(50);
    expect(drawn()[0]!.textContent).toBe("List 00 songs");
    expect([drawn()[0]!.getAttribute("aria-posinset"), drawn()[0]!.getAttribute("aria-setsize")]).toEqual(["1", "300"]);

    const scroller = screen.getByRole("navigation", { name: "Playlists" });
    act(() => {
      scroller.scrollTop = 300 * 60;
      fireEvent.scroll(scroller);
    });
    const last = drawn().at(-1)!;
    expect([last.textContent, last.getAttribute("aria-posinset")]).toEqual(["List 2990 songs", "300"]);
    expect(within(last).getByRole("button").getAttribute("aria-current")).toBe("page");
    fireEvent.click(playlistList().getByRole("button", { name: /List 290/ }));
    expect(appStore.getState().view).toEqual({ kind: "playlist", id: "p290" });
  });

  test("without playlists offers to start one or to import", () => {
    renderFrame();
    expect(playlistList().getByRole("button", { name: /Start a playlist/ })).toBeTruthy();
    expect(playlistList().getByRole("button", { name: "Import from Spotify" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Create playlist" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Import Spotify playlists" }).getAttribute("title")).toBe(
      "Import Spotify playlists (CSV)",
    );
  });

  test.each([
    [{ total: 10, done: 4 }, "40%"],
    [{ total: 0, done: 0 }, "0%"],
  ])("an importing playlist shows a progress bar instead of its count (%j)", (progress, width) => {
    seedStore({ playlists, importing: { p1: progress } });
    renderFrame();
    const bar = playlistList().getByRole("progressbar");
    expect(bar.getAttribute("title")).toBe(`Importing ${progress.done} of ${progress.total}`);
    expect((bar.firstElementChild as HTMLElement).style.width).toBe(width);
    expect(playlistList().getByRole("button", { name: /Morning/ }).textContent).toBe("Morning");
    expect(playlistList().getByRole("button", { name: /Night/ }).textContent).toBe("Night0 songs");
  });
});

describe("the view area", () => {
  beforeEach(resetAppStore);

  test("is rebuilt for another playlist, and kept for the view already shown", () => {
    appStore.setState({ playlists });
    renderFrame();
    const home = viewArea();
    fireEvent.click(navigation().getByRole("button", { name: "Listen now" }));
    expect(viewArea()).toBe(home);

    fireEvent.click(playlistList().getByRole("button", { name: /Morning/ }));
    const first = viewArea();
    first.scrollTop = 300;
    expect(first.textContent).toBe("playlist p1");
    fireEvent.click(playlistList().getByRole("button", { name: /Night/ }));
    expect(viewArea()).not.toBe(first);
    expect(viewArea().scrollTop).toBe(0);
    expect(viewArea().textContent).toBe("playlist p2");
  });

  test("a fault while drawing a view shows its message there, and the rest of the window keeps working", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    let broken = true;
    const BrokenPlaylist = ({ id }: { id: string }) => {
      if (broken) throw new TypeError("Cannot read properties of undefined (reading 'length')");
      return <p>playlist {id}</p>;
    };
    appStore.setState({ playlists, view: { kind: "playlist", id: "p1" } });
    render(
      <FrameSlotsProvider value={{ ...slots, playlistView: BrokenPlaylist }}>
        <MainFrame />
      </FrameSlotsProvider>,
    );
    const alert = within(viewArea()).getByRole("alert");
    expect(alert.textContent).toContain("Something went wrong in this view.");
    expect(alert.textContent).toContain("Cannot read properties of undefined (reading 'length')");

    broken = false;
    fireEvent.click(within(alert).getByRole("button", { name: "Try again" }));
    expect(viewArea().textContent).toBe("playlist p1");
    broken = true;
    fireEvent.click(playlistList().getByRole("button", { name: /Night/ }));
    fireEvent.click(navigation().getByRole("button", { name: "Listen now" }));
    expect(viewArea().textContent).toBe("home view");
  });

  test("deleting the playlist on screen goes back home", () => {
    appStore.setState({ playlists, view: { kind: "playlist", id: "p1" } });
    renderFrame();
    act(() => appStore.getState().deletePlaylist("p1"));
    expect(viewArea().textContent).toBe("home view");
  });
});
