import { render } from "@testing-library/react";
import { beforeEach, describe, expect, test } from "vitest";
import { appStore } from "../store/appStore";
import { resetAppStore } from "../test/resetAppStore";
import { Backdrop, coverRect } from "./Backdrop";

const song = (image: string) => ({ id: image.padEnd(11, "x"), title: "t", artist: "a", duration: 1, image });

describe("Backdrop", () => {
  beforeEach(resetAppStore);

  test.each([
    ["no queue", [], -1, null],
    ["a current song", [song("one"), song("two")], 1, "two"],
    ["an index past the queue", [song("one")], 1, null],
  ])("with %s shows artwork %s", (_, queue, index, artwork) => {
    appStore.setState({ queue, index });
    const { container } = render(<Backdrop />);
    expect(container.querySelector("img")?.getAttribute("src") ?? null).toBe(artwork);
  });

  test.each([
    [
      "a wide image in a tall box",
      { width: 200, height: 100 },
      { width: 50, height: 100 },
      { x: -75, y: 0, width: 200, height: 100 },
    ],
    [
      "a tall image in a wide box",
      { width: 100, height: 200 },
      { width: 160, height: 100 },
      { x: 0, y: -110, width: 160, height: 320 },
    ],
    [
      "a small image of the box's shape",
      { width: 16, height: 9 },
      { width: 160, height: 90 },
      { x: 0, y: 0, width: 160, height: 90 },
    ],
  ])("draws %s to cover it, centred", (_, image, box, rect) => {
    expect(coverRect(image, box)).toEqual(rect);
  });
});
