import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { appStore } from "../store/appStore";
import { resetAppStore } from "../test/resetAppStore";
import { NoticeBanner } from "./NoticeBanner";

const notify = (text: string | null) => act(() => appStore.getState().notify(text));
const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe("NoticeBanner", () => {
  beforeEach(() => {
    resetAppStore();
    vi.useFakeTimers();
    render(<NoticeBanner />);
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  test("shows the notice as an alert and hides it after 8 seconds", () => {
    notify("Couldn't delete song: busy");
    expect(screen.getByRole("alert").textContent).toBe("Couldn't delete song: busy");
    advance(7999);
    expect(appStore.getState().notice).toBe("Couldn't delete song: busy");
    advance(1);
    expect(appStore.getState().notice).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  test("a different notice after 5 seconds stays 8 seconds from its own start", () => {
    notify("first");
    advance(5000);
    notify("second");
    advance(7999);
    expect(appStore.getState().notice).toBe("second");
    advance(1);
    expect(appStore.getState().notice).toBeNull();
  });

  test("the same text again does not start a new timer", () => {
    notify("same");
    advance(5000);
    notify("same");
    advance(3000);
    expect(appStore.getState().notice).toBeNull();
  });

  test("an old timer cannot hide a notice shown after dismissal", () => {
    notify("first");
    advance(3000);
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(appStore.getState().notice).toBeNull();
    notify("again");
    advance(5000);
    expect(appStore.getState().notice).toBe("again");
  });

  test("an empty text shows nothing", () => {
    notify("");
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
