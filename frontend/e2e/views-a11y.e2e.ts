import AxeBuilder from "@axe-core/playwright";
import type { Page } from "playwright-core";
import { expect, inject } from "vitest";
import { test } from "./support/browser";
import { navEntry, openFrame, playlistEntry, sidebar } from "./support/frame";
import { libraryText, playlist, song } from "./support/library";
import { foundSong, searchRule, trackRows, viewArea } from "./support/views";

/** The scan's serious and critical findings, one line each. */
async function seriousViolations(page: Page): Promise<string[]> {
  // Entrances start transparent; the scan judges contrast on the settled page.
  await page.evaluate(() =>
    Promise.allSettled(
      document
        .getAnimations()
        .filter((a) => a.effect?.getTiming().iterations !== Infinity)
        .map((a) => a.finished),
    ),
  );
  // The views and the settings panel; the rest of the frame has tests of its own.
  const { violations } = await new AxeBuilder({ page })
    .include('[data-testid="view-area"]')
    .include('section[aria-label="Settings"]')
    .analyze();
  return violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.impact} ${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ")).join(", ")})`);
}

test(
  "the views and the settings panel have no serious or critical accessibility violations",
  { timeout: 120_000 },
  async ({ page, mervo }) => {
    const images = inject("thumbnailBase");
    const saved = [1, 2, 3].map((n) => song(n, images));
    const server = await mervo({
      library: libraryText([playlist("Late night", saved)], saved),
      downloads: [saved[0]!.id],
      ytDlpRules: [searchRule([21, 22, 23].map((n) => foundSong(n, images)))],
    });
    await page.emulateMedia({ reducedMotion: "reduce" });
    await openFrame(page, server.address);
    // Download mode shows the limit drop-down, so the scan sees the whole panel.
    await sidebar(page).getByRole("region", { name: "Settings" }).getByText("Download", { exact: true }).click();

    const found: Record<string, string[]> = {};
    await viewArea(page).getByText("Recently saved").waitFor();
    found.home = await seriousViolations(page);

    await navEntry(page, "Search").click();
    await page.getByRole("button", { name: "lofi beats" }).click();
    await viewArea(page).getByText("3 results for").waitFor();
    found.search = await seriousViolations(page);

    await playlistEntry(page, "Late night").click();
    await trackRows(page).first().waitFor();
    await page.getByRole("checkbox", { name: `Select ${saved[0]!.title}` }).check();
    found.playlist = await seriousViolations(page);

    await navEntry(page, "Downloads").click();
    await viewArea(page)
      .getByText(/^1 song · /)
      .waitFor();
    found.downloads = await seriousViolations(page);

    expect(found).toEqual({ home: [], search: [], playlist: [], downloads: [] });
  },
);
