import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import * as backend from "../store/backend";
import { appStore } from "../store/appStore";
import { resetAppStore } from "../test/resetAppStore";
import { SettingsPanel } from "./SettingsPanel";

vi.mock("../store/backend");
const mocked = vi.mocked(backend);

const radio = (name: string) => screen.getByRole("radio", { name }) as HTMLInputElement;
const limit = () => screen.queryByRole("button", { name: /^Keep up to/ });
/** Opens the limit's list the way a keyboard does; gives its entries. */
const openLimit = () => {
  fireEvent.keyDown(limit()!, { key: "Enter" });
  return screen.getAllByRole("menuitemradio");
};

describe("SettingsPanel", { timeout: 30_000 }, () => {
  beforeEach(() => {
    resetAppStore();
    vi.resetAllMocks();
    localStorage.clear();
  });

  test("in download mode shows the chosen mode and the limit; stream hides the limit and keeps it", () => {
    appStore.setState({ mode: "download", cacheLimit: 5 * 1024 ** 3 });
    render(<SettingsPanel />);
    expect(screen.getByRole("radiogroup", { name: "Playback mode" })).toBeTruthy();
    expect([radio("Download").checked, radio("Stream").checked]).toEqual([true, false]);
    expect(limit()!.textContent).toBe("5 GB");
    const entries = openLimit();
    expect(entries.map((entry) => entry.textContent)).toEqual(["1 GB", "2 GB", "5 GB", "10 GB", "No limit"]);
    expect(entries.map((entry) => entry.getAttribute("aria-checked"))).toEqual([
      "false",
      "false",
      "true",
      "false",
      "false",
    ]);
    fireEvent.keyDown(entries[2]!, { key: "Escape" });

    fireEvent.click(radio("Stream"));
    expect(localStorage.getItem("playMode")).toBe("stream");
    expect(limit()).toBeNull();
    fireEvent.click(radio("Download"));
    expect(limit()!.textContent).toBe("5 GB");
    expect(mocked.TrimCache).not.toHaveBeenCalled();
  });

  const choose = async (label: string) => {
    const entry = openLimit().find((e) => e.textContent === label)!;
    await act(async () => fireEvent.click(entry));
  };

  test.each([
    ["1 GB", 1024 ** 3],
    ["No limit", 0],
  ])("choosing %s, which deletes nothing, stores it and trims at once", async (label, bytes) => {
    appStore.setState({ mode: "download" });
    mocked.TrimPreview.mockResolvedValue({ ids: [], bytes: 0 });
    mocked.TrimCache.mockResolvedValue([]);
    render(<SettingsPanel />);
    await choose(label);
    expect(mocked.TrimPreview).toHaveBeenCalledWith(bytes);
    expect(localStorage.getItem("cacheLimit")).toBe(String(bytes));
    expect(mocked.TrimCache).toHaveBeenCalledWith(bytes);
  });

  test("a lower limit that deletes songs asks first and keeps showing the old one until confirmed", async () => {
    appStore.setState({ mode: "download", cacheLimit: 2 * 1024 ** 3 });
    mocked.TrimPreview.mockResolvedValue({ ids: ["aaaaaaaaaaa"], bytes: 420 * 1024 ** 2 });
    render(<SettingsPanel />);
    await choose("1 GB");
    expect(appStore.getState().confirm?.title).toBe("Free 420.0 MB by deleting 1 song?");
    expect(limit()!.textContent).toBe("2 GB");
    expect(mocked.TrimCache).not.toHaveBeenCalled();
    expect(localStorage.getItem("cacheLimit")).toBeNull();
  });

  test("the options carry their tooltips", () => {
    render(<SettingsPanel />);
    expect(radio("Stream").closest("label")!.title).toBe("Play straight from YouTube. Nothing is saved to disk.");
    expect(radio("Download").closest("label")!.title).toBe(
      "Save every song you play, for instant replays and offline listening.",
    );
  });
});
