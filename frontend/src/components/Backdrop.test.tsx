import { render } from "@testing-library/react";
import { beforeEach, describe, expect, test } from "vitest";
import { appStore } from "../store/appStore";
import { resetAppStore } from "../test/resetAppStore";
import { Backdrop } from "./Backdrop";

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
});
