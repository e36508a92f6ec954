import { expect, inject } from "vitest";
import { test } from "./support/browser";
import { activeEntries, navEntry, openFrame, playlistEntry } from "./support/frame";
import { libraryText, playlist, song, videoId } from "./support/library";

/** Marks the view area's element, so a test can tell whether it was rebuilt. */
const markViewArea = (page: import("playwright-core").Page) =>
  page.getByTestId("view-area").evaluate((area) => area.setAttribute("data-marked", ""));
const viewAreaIsMarked = (page: import("playwright-core").Page) =>
  page.getByTestId("view-area").evaluate((area) => area.hasAttribute("data-marked"));

test("exactly the navigation entry of the view shown is active", async ({ page, mervo }) => {
  const server = await mervo();
  await openFrame(page, server.address);

  expect(await activeEntries(page)).toEqual(["Listen now"]);
  for (const label of ["Search", "Downloads", "Listen now"]) {
    await navEntry(page, label).click();
    expect(await activeEntries(page)).toEqual([label]);
  }
});

test("clicking the entry of the view already shown leaves the view area as it is", async ({ page, mervo }) => {
  const server = await mervo();
  await openFrame(page, server.address);
  await navEntry(page, "Search").click();
  await markViewArea(page);

  await navEntry(page, "Search").click();
  expect(await viewAreaIsMarked(page)).toBe(true);

  await navEntry(page, "Downloads").click();
  expect(await viewAreaIsMarked(page)).toBe(false);
});

test("a playlist on screen marks its own entry and no navigation entry", async ({ page, mervo }) => {
  const images = inject("thumbnailBase");
  const server = await mervo({
    library: libraryText([playlist("Focus", [song(1, images)]), playlist("Workout", [song(2, images)])]),
  });
  await openFrame(page, server.address);

  await playlistEntry(page, "Focus").click();
  expect(await activeEntries(page)).toEqual(["Focus1 song"]);
  await markViewArea(page);

  // Another playlist is another view: the area is built anew.
  await playlistEntry(page, "Workout").click();
  expect(await activeEntries(page)).toEqual(["Workout1 song"]);
  expect(await viewAreaIsMarked(page)).toBe(false);
});

test.for([
  { case: "no downloads show no number", downloads: [], label: "Downloads" },
  { case: "three downloads show 3, known or not", downloads: [1, 2, 3], label: "Downloads3" },
])("downloads count: $case", async ({ downloads, label }, { page, mervo }) => {
  const images = inject("thumbnailBase");
  // Only the first download has a record in the library; the count is of
  // the files all the same.
  const server = await mervo({
    library: libraryText([], [song(1, images)]),
    downloads: downloads.map(videoId),
  });
  await openFrame(page, server.address);

  await expect(navEntry(page, "Downloads").textContent()).resolves.toBe(label);
});
