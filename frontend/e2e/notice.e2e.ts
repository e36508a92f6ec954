import { expect, inject } from "vitest";
import { test } from "./support/browser";
import { openFrame, playlistEntry } from "./support/frame";
import { libraryText, playlist, song } from "./support/library";

test("a failing download shows its message in the notice banner", { timeout: 60_000 }, async ({ page, mervo }) => {
  const failing = song(1, inject("thumbnailBase"));
  const server = await mervo({
    library: libraryText([playlist("Broken", [failing])]),
    ytDlpRules: [{ stderr: "ERROR: [youtube] v0000000001: Video unavailable\n", exit: 1 }],
  });
  await openFrame(page, server.address);

  await playlistEntry(page, "Broken").click();
  await page.getByRole("button", { name: "Download playlist" }).click();

  const banner = page.getByRole("alert");
  await banner.waitFor();
  expect(await banner.textContent()).toMatch(/^Couldn't download "Song number 1": .*Video unavailable/);
  await banner.getByRole("button", { name: "Dismiss" }).click();
  await banner.waitFor({ state: "detached" });
});
