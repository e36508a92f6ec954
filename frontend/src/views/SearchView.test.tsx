import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import * as backend from "../store/backend";
import { appStore } from "../store/appStore";
import type { Song } from "../store/records";
import { resetAppStore } from "../test/resetAppStore";
import { giveElementsHeight } from "../test/virtualRows";
import { SearchView } from "./SearchView";

vi.mock("../store/backend");
const mocked = vi.mocked(backend);

const song = (n: number): Song => ({
  id: `found${String(n).padStart(6, "0")}`,
  title: `Found ${n}`,
  artist: "a",
  duration: 60,
  image: "",
});

giveElementsHeight();

const field = () => screen.getByRole("searchbox", { name: "Search songs" }) as HTMLInputElement;
const chips = () =>
  screen.queryAllByRole("button").filter((b) => b.closest("section[aria-labelledby='mood-suggestions']"));

async function submit(text: string) {
  fireEvent.change(field(), { target: { value: text } });
  await act(async () => {
    fireEvent.submit(field());
  });
}

describe("SearchView", { timeout: 30_000 }, () => {
  beforeEach(() => {
    resetAppStore();
    vi.resetAllMocks();
  });

  test("a query of blanks does nothing; blanks around a query are trimmed", async () => {
    render(<SearchView />);
    await submit("   ");
    expect(mocked.Search).not.toHaveBeenCalled();
    mocked.Search.mockResolvedValue([song(1)]);
    await submit("  lofi \t");
    expect(mocked.Search).toHaveBeenCalledWith("lofi");
    expect(field().value).toBe("lofi");
    expect(appStore.getState().lastQuery).toBe("lofi");
    expect(screen.getByText("1 results for “lofi”")).toBeTruthy();
  });

  test("a suggestion chip fills the field and searches; after a success the chips are gone", async () => {
    mocked.Search.mockResolvedValue([]);
    render(<SearchView />);
    expect(chips().map((c) => c.textContent)).toEqual([
      "lofi beats",
      "90s hip hop",
      "bollywood classics",
      "indie acoustic",
      "synthwave",
      "rainy day jazz",
      "orla venmire",
      "city pop",
    ]);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "synthwave" })));
    expect(field().value).toBe("synthwave");
    expect(screen.getByText("Nothing for “synthwave”. Try another spelling.")).toBeTruthy();
    expect(chips()).toEqual([]);
  });

  test("a failure shows its message in place of the results and keeps the store's search", async () => {
    render(<SearchView />);
    mocked.Search.mockRejectedValue("yt-dlp failed: network is down");
    await submit("jazz");
    expect(screen.getByText("yt-dlp failed: network is down")).toBeTruthy();
    expect(chips()).toHaveLength(8); // nothing succeeded yet

    mocked.Search.mockResolvedValue([song(1), song(2)]);
    await submit("jazz");
    expect(screen.getByText("2 results for “jazz”")).toBeTruthy();

    mocked.Search.mockRejectedValue("gone again");
    await submit("blues");
    expect(screen.getByText("gone again")).toBeTruthy();
    expect(screen.queryByText(/results for/)).toBeNull();
    expect(appStore.getState()).toMatchObject({ lastQuery: "jazz", results: [song(1), song(2)] });
    expect(chips()).toEqual([]);
  });

  test("coming back shows the last successful query and its results", async () => {
    appStore.getState().setSearch("city pop", [song(3)]);
    render(<SearchView />);
    expect(field().value).toBe("city pop");
    expect(screen.getByText("Found 3")).toBeTruthy();
    expect(chips()).toEqual([]);
  });
});
