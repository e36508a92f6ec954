import { render } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import { CoverMosaic } from "./CoverMosaic";

const images = (container: HTMLElement) =>
  Array.from(container.querySelectorAll("img"), (img) => img.getAttribute("src"));

describe("CoverMosaic", () => {
  test.each([
    ["no artwork shows the placeholder", [], []],
    ["five songs with one artwork show one image", ["a", "a", "a", "a", "a"], ["a"]],
    ["three different artworks show the first", ["b", "c", "d"], ["b"]],
    [
      "four different among repeats show the grid in first-seen order",
      ["a", "b", "a", "c", "b", "d", "e"],
      ["a", "b", "c", "d"],
    ],
  ])("%s", (_, given, shown) => {
    const { container } = render(<CoverMosaic images={given} />);
    expect(images(container)).toEqual(shown);
    expect(container.querySelector("svg") !== null).toBe(shown.length === 0);
  });
});
