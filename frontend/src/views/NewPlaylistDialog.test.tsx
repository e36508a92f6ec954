import { fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { appStore } from "../store/appStore";
import { resetAppStore } from "../test/resetAppStore";
import { NewPlaylistDialog } from "./NewPlaylistDialog";

describe("NewPlaylistDialog", () => {
  let onOpenChange: ReturnType<typeof vi.fn<(open: boolean) => void>>;

  beforeEach(() => {
    resetAppStore();
    onOpenChange = vi.fn<(open: boolean) => void>();
  });

  const field = () => screen.getByRole("textbox", { name: "Playlist name" });

  test.each([
    ["the typed name without blanks at the ends", "  Rainy days \t", "Rainy days"],
    ["a numbered name when nothing but blanks was typed", "   ", "My Playlist #2"],
  ])("creates the playlist with %s, shows it and closes", (_, typed, expected) => {
    appStore.getState().createPlaylist("Existing");
    render(<NewPlaylistDialog open onOpenChange={onOpenChange} />);
    expect(field()).toHaveProperty("placeholder", "My Playlist #2");
    fireEvent.change(field(), { target: { value: typed } });
    fireEvent.submit(field());

    const { playlists, view } = appStore.getState();
    expect(playlists.map((p) => p.name)).toEqual(["Existing", expected]);
    expect(view).toEqual({ kind: "playlist", id: playlists[1]!.id });
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  test("the typed name survives closing; creating clears it", () => {
    const { rerender } = render(<NewPlaylistDialog open onOpenChange={onOpenChange} />);
    fireEvent.change(field(), { target: { value: "Half typed" } });
    fireEvent.keyDown(field(), { key: "Escape" });
    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(appStore.getState().playlists).toEqual([]);

    rerender(<NewPlaylistDialog open={false} onOpenChange={onOpenChange} />);
    rerender(<NewPlaylistDialog open onOpenChange={onOpenChange} />);
    expect(field()).toHaveProperty("value", "Half typed");
    fireEvent.submit(field());
    rerender(<NewPlaylistDialog open onOpenChange={onOpenChange} />);
    expect(field()).toHaveProperty("value", "");
  });
});
