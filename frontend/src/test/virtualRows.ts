import { afterAll, beforeAll } from "vitest";

/** jsdom lays nothing out, so a virtual list would see no room for rows.
 * Gives every element a viewport's height while the calling file runs. */
export function giveElementsHeight(pixels = 800) {
  const original = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientHeight");
  beforeAll(() => {
    Object.defineProperty(HTMLElement.prototype, "clientHeight", { configurable: true, get: () => pixels });
  });
  afterAll(() => {
    if (original) Object.defineProperty(HTMLElement.prototype, "clientHeight", original);
  });
}
