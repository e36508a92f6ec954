import { readFileSync } from "node:fs";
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
