import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { appStore } from "../store/appStore";
import { resetAppStore } from "../test/resetAppStore";
import { ConfirmDialog } from "./ConfirmDialog";

describe("ConfirmDialog", () => {
  let run: ReturnType<typeof vi.fn<() => void>>;

  beforeEach(() => {
    resetAppStore();
    run = vi.fn<() => void>();
    render(<ConfirmDialog />);
    act(() =>
      appStore.getState().ask({ title: "Delete playlist?", body: "It cannot be undone.", action: "Delete", run }),
    );
  });

  test("shows the request while confirm is set", () => {
    const dialog = screen.getByRole("dialog", { name: "Delete playlist?" });
    expect(dialog).toHaveProperty("textContent", expect.stringContaining("It cannot be undone."));
  });

  test("the confirming button runs the request, then closes", () => {
    run.mockImplementation(() => expect(appStore.getState().confirm).not.toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(run).toHaveBeenCalledOnce();
    expect(appStore.getState().confirm).toBeNull();
  });

  test.each([
    ["Escape", () => fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" })],
    ["Cancel", () => fireEvent.click(screen.getByRole("button", { name: "Cancel" }))],
  ])("closing with %s runs nothing", (_, close) => {
    close();
    expect(run).not.toHaveBeenCalled();
    expect(appStore.getState().confirm).toBeNull();
  });
});
