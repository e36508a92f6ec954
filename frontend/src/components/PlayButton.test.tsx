import { fireEvent, render, screen } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import { PlayButton } from "./PlayButton";

test("PlayButton plays without also opening the card below it", () => {
  const play = vi.fn();
  const openCard = vi.fn();
  render(
    <div onClick={openCard}>
      <PlayButton onClick={play} />
    </div>,
  );
  fireEvent.click(screen.getByRole("button", { name: "Play" }));
  expect(play).toHaveBeenCalledOnce();
  expect(openCard).not.toHaveBeenCalled();
});
