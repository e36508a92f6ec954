import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, expect, test, vi } from "vitest";
import { appStore } from "../store/appStore";
import * as backend from "../store/backend";
import type { Track } from "../store/records";
import { resetAppStore } from "../test/resetAppStore";
import { seedStore } from "../test/seedStore";
import { NotFoundSection } from "./NotFoundSection";

vi.mock("../store/backend");
const mocked = vi.mocked(backend);

const missing: Track[] = [
  { uri: "spotify:track:1", title: "Windowlicker", artist: "Aphex Twin", duration: 367 },
  { uri: "spotify:track:2", title: "Teardrop", artist: "Massive Attack", duration: 330 },
];

beforeEach(() => {
  vi.resetAllMocks();
  resetAppStore();
  seedStore({
    playlists: [
      { id: "p1", name: "Imported", songs: [], notFound: missing },
      { id: "p2", name: "Made by hand", songs: [] },
    ],
  });
});

test("shows nothing for a playlist without missed tracks", () => {
  const { container } = render(<NotFoundSection playlistId="p2" />);
  expect(container.textContent).toBe("");
});

test("folds the missed tracks away under a count, and unfolds them", () => {
  render(<NotFoundSection playlistId="p1" />);
  const toggle = screen.getByRole("button", { name: "Not found (2)" });
  expect(toggle.getAttribute("aria-expanded")).toBe("false");
  expect(screen.queryByText("Windowlicker")).toBeNull();
  fireEvent.click(toggle);
  expect(toggle.getAttribute("aria-expanded")).toBe("true");
  expect(screen.getByText("Windowlicker")).toBeTruthy();
  expect(screen.getByText("6:07")).toBeTruthy();
});

test("Search searches for artist and title, then shows the results in the search view", async () => {
  const found = [{ id: "aaaaaaaaaaa", title: "Teardrop", artist: "Massive Attack", duration: 330, image: "" }];
  mocked.Search.mockResolvedValue(found);
  render(<NotFoundSection playlistId="p1" />);
  fireEvent.click(screen.getByRole("button", { name: "Not found (2)" }));
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Search for Massive Attack – Teardrop" })));
  expect(mocked.Search).toHaveBeenCalledWith("Massive Attack Teardrop");
  expect(appStore.getState()).toMatchObject({
    view: { kind: "search" },
    lastQuery: "Massive Attack Teardrop",
    results: found,
  });
});

test("a failing search says so", async () => {
  mocked.Search.mockRejectedValue("yt-dlp failed");
  render(<NotFoundSection playlistId="p1" />);
  fireEvent.click(screen.getByRole("button", { name: "Not found (2)" }));
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Search for Aphex Twin – Windowlicker" })));
  expect(appStore.getState().notice).toBe("Couldn't search: yt-dlp failed");
  expect(appStore.getState().view).toEqual({ kind: "home" });
});
