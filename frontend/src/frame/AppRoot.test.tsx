import { act, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import type { SetupScreenProps } from "./slots";
import { giveElementsHeight } from "../test/virtualRows";

// The sidebar and the shelves draw only what fits in view.
giveElementsHeight();

vi.mock("../store/backend");

const song = { id: "aaaaaaaaaaa", title: "A", artist: "B", duration: 1, image: "https://img/a.jpg" };
const library = JSON.stringify({
  playlists: [
    { id: "p1", name: "Morning", songs: [song] },
    { id: "p2", name: "Night", songs: [] },
  ],
  known: {},
});

/** The library load runs once per page life, so every test gets a fresh page. */
async function freshPage() {
  vi.resetModules();
  const backend = vi.mocked(await import("../store/backend"));
  const { AppRoot } = await import("./AppRoot");
  backend.LoadLibrary.mockResolvedValue(library);
  backend.Downloaded.mockResolvedValue([]);
  backend.MissingTools.mockResolvedValue([]);
  return { backend, AppRoot };
}

function Setup({ missing, done }: SetupScreenProps) {
  return (
    <button type="button" onClick={done}>
      set up {missing.join(" and ")}
    </button>
  );
}

const settle = () => act(async () => {});

// Each test imports the whole frame afresh, which takes seconds on a busy
// machine: a test cut off by the default limit would run on into the next.
describe("AppRoot", { timeout: 30_000 }, () => {
  beforeEach(() => {
    vi.clearAllMocks();
  });

  test("shows nothing until the library and the tool check have both settled", async () => {
    const { backend, AppRoot } = await freshPage();
    let finishCheck!: (names: string[]) => void;
    backend.MissingTools.mockReturnValue(new Promise((resolve) => (finishCheck = resolve)));
    const { container } = render(<AppRoot />);
    await settle();
    expect(container.textContent).toBe("");
    expect(screen.queryByRole("complementary")).toBeNull();
    finishCheck([]);
    await settle();
    const entries = screen.getAllByRole("button").map((b) => b.textContent);
    expect(entries).toEqual(expect.arrayContaining(["Morning1 song", "Night0 songs"]));
    expect(backend.LoadLibrary).toHaveBeenCalledOnce();
    expect(backend.MissingTools).toHaveBeenCalledOnce();
  });

  test("missing tools show the set-up screen, whose completion shows the frame", async () => {
    const { backend, AppRoot } = await freshPage();
    backend.MissingTools.mockResolvedValue(["yt-dlp", "ffmpeg"]);
    render(<AppRoot slots={{ setupScreen: Setup }} />);
    await settle();
    const setup = screen.getByRole("button", { name: "set up yt-dlp and ffmpeg" });
    expect(screen.queryByRole("complementary")).toBeNull();
    act(() => setup.click());
    expect(screen.getByRole("complementary", { name: "Library" })).toBeTruthy();
    expect(backend.MissingTools).toHaveBeenCalledOnce();
  });

  test.each([
    [
      "a failing tool check shows the frame",
      (b: Awaited<ReturnType<typeof freshPage>>["backend"]) => b.MissingTools.mockRejectedValue("boom"),
    ],
    [
      "a failing library load shows an empty frame",
      (b: Awaited<ReturnType<typeof freshPage>>["backend"]) => b.LoadLibrary.mockRejectedValue("unreadable"),
    ],
  ])("%s", async (_, arrange) => {
    const { backend, AppRoot } = await freshPage();
    arrange(backend);
    render(<AppRoot slots={{ setupScreen: Setup }} />);
    await settle();
    expect(screen.getByRole("complementary", { name: "Library" })).toBeTruthy();
    expect(screen.queryByText(/set up/)).toBeNull();
  });
});
