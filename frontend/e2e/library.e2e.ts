import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { expect } from "vitest";
import { test } from "./support/browser";
import { openFrame, playlistEntry, sidebar } from "./support/frame";

test("a playlist created on the page survives a restart of the server", async ({ page, mervo }) => {
  const server = await mervo();
  await openFrame(page, server.address);

  await sidebar(page).getByRole("button", { name: "Create playlist", exact: true }).click();
  const dialog = page.getByRole("dialog");
  const saved = page.waitForResponse((response) => response.url().endsWith("/rpc/SaveLibrary"));
  await dialog.getByRole("textbox").fill("Rainy days");
  await dialog.getByRole("textbox").press("Enter");
  expect((await saved).status()).toBe(200);

  const document = JSON.parse(readFileSync(join(server.dataDir, "library.json"), "utf8"));
  expect(document.playlists.map((p: { name: string }) => p.name)).toEqual(["Rainy days"]);

  await server.restart();
  await openFrame(page, server.address);
  await playlistEntry(page, "Rainy days").waitFor();
});

test("a library that cannot be read is reported and never saved over", async ({ page, mervo }) => {
  const server = await mervo();
  // A folder in the library's place: the file is there but cannot be read.
  const library = join(server.dataDir, "library.json");
  mkdirSync(library);
  await openFrame(page, server.address);

  const banner = page.getByRole("alert");
  await banner.waitFor();
  expect(await banner.textContent()).toContain(`Couldn't read your library: read ${library}: Is a directory`);

  const saves: string[] = [];
  page.on("request", (request) => {
    if (request.url().endsWith("/rpc/SaveLibrary")) saves.push(request.url());
  });
  await sidebar(page).getByRole("button", { name: "Create playlist", exact: true }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("textbox").fill("Rainy days");
  await dialog.getByRole("textbox").press("Enter");
  await playlistEntry(page, "Rainy days").waitFor();
  // Nothing announces a save that does not happen: wait well past the saver's delay.
  await page.waitForTimeout(1000);
  expect(saves).toEqual([]);
  expect(readdirSync(library)).toEqual([]);
});
