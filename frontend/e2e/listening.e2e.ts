import AxeBuilder from "@axe-core/playwright";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, expect, inject } from "vitest";
import { test } from "./support/browser";
import { navEntry, openFrame } from "./support/frame";
import { libraryText, playlist, song } from "./support/library";
import type { YtDlpRule } from "./support/mervo";
import { audioState, bar, barTitle, control, expandedView, hearing, loadTimeout, playPlaylist } from "./support/player";
import { startStreamHost, type StreamHost } from "./support/streamHost";
import { foundSong, keepScreenshot, searchRule, trackRow, viewArea } from "./support/views";

let host: StreamHost;
beforeAll(async () => {
  host = await startStreamHost(240);
}, loadTimeout);
afterAll(() => host.close());

const journeyTimeout = 5 * loadTimeout;
const images = () => inject("thumbnailBase");
const resolves = (args: string[]) => args.includes("--print");
const watch = (id: string) => (args: string[]) => args.some((arg) => arg.endsWith(`watch?v=${id}`));

const streamRules = (extra: YtDlpRule[] = []): YtDlpRule[] => [
  ...extra,
  { match: "--print", stdout: `${host.address}\n{}\n` },
];

/** The titles in Up next, headings included, as drawn. */
const upNextTitles = (page: Page) =>
  expandedView(page)
    .getByRole("region", { name: "Up next" })
    .getByRole("listitem")
    .evaluateAll((items) =>
      items.map((item) => item.querySelector("h3")?.textContent ?? item.querySelector(".font-medium")?.textContent),
    );

async function seriousViolations(page: Page, scope: string): Promise<string[]> {
  await page.evaluate(() =>
    Promise.allSettled(
      document
        .getAnimations()
        .filter((a) => a.effect?.getTiming().iterations !== Infinity)
        .map((a) => a.finished),
    ),
  );
  const { violations } = await new AxeBuilder({ page }).include(scope).analyze();
  return violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.impact} ${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ")).join(", ")})`);
}

test(
  "songs queued from search play before the rest of the playlist, and Up next edits with the keys",
  async ({ page, mervo }) => {
    const listed = [1, 2, 3].map((n) => song(n, images()));
    const found = [21, 22].map((n) => foundSong(n, images()));
    const server = await mervo({
      extraCACerts: host.authority,
      ytDlpRules: streamRules([searchRule(found)]),
      library: libraryText([playlist("Evening", listed)]),
    });
    await page.emulateMedia({ reducedMotion: "reduce" });
    await openFrame(page, server.address);
    await playPlaylist(page, "Evening");
    await hearing(page, listed[0]!.id);

    // Ctrl+F lands in the search field; the query is typed there.
    await page.locator("body").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Control+f");
    await expect
      .poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label")))
      .toBe("Search songs");
    await page.keyboard.type("mood");
    await page.keyboard.press("Enter");
    for (const song of found) {
      await trackRow(page, song.title).hover();
      await trackRow(page, song.title).getByRole("button", { name: "More options" }).click();
      await page.getByRole("menuitem", { name: "Add to queue" }).click();
    }

    await bar(page).getByRole("button", { name: "Open now playing" }).click();
    await expandedView(page).waitFor();
    expect(await upNextTitles(page)).toEqual([
      listed[0]!.title,
      "Next in queue",
      found[0]!.title,
      found[1]!.title,
      "Next from: Evening",
      listed[1]!.title,
      listed[2]!.title,
    ]);
    expect(await expandedView(page).getByText("Up next · 4").count()).toBe(1);
    await page.evaluate(() => document.fonts.ready);
    await keepScreenshot(page, "up-next-both-parts");
    expect(await seriousViolations(page, '[data-testid="now-playing-view"]')).toEqual([]);

    // Move the second queued song up with the keys, then remove the list's first.
    await expandedView(page)
      .getByRole("button", { name: new RegExp(found[1]!.title) })
      .first()
      .focus();
    await page.keyboard.press("Alt+ArrowUp");
    await expandedView(page)
      .getByRole("button", { name: `Remove ${listed[1]!.title} from Up next` })
      .focus();
    await page.keyboard.press("Enter");
    expect(await upNextTitles(page)).toEqual([
      listed[0]!.title,
      "Next in queue",
      found[1]!.title,
      found[0]!.title,
      "Next from: Evening",
      listed[2]!.title,
    ]);

    // Next plays the first queued song, and the one after it is prepared.
    await expandedView(page).getByRole("button", { name: "Next", exact: true }).click();
    await hearing(page, found[1]!.id);
    await expect
      .poll(() => server.ytDlpCalls().filter(resolves).some(watch(found[0]!.id)), { timeout: loadTimeout })
      .toBe(true);
  },
  journeyTimeout,
);

test(
  "arrows seek, repeat all wraps at the end, shuffle keeps the current song, and ? lists the keys",
  async ({ page, mervo }) => {
    const five = [1, 2, 3, 4, 5].map((n) => song(n, images()));
    const server = await mervo({
      extraCACerts: host.authority,
      ytDlpRules: streamRules(),
      library: libraryText([playlist("Five", five)]),
    });
    await page.emulateMedia({ reducedMotion: "reduce" });
    await openFrame(page, server.address);
    await playPlaylist(page, "Five");
    await hearing(page, five[0]!.id);
    await page.locator("body").click({ position: { x: 5, y: 5 } });

    const before = (await audioState(page)).time;
    await page.keyboard.press("Shift+ArrowRight");
    await expect.poll(async () => (await audioState(page)).time).toBeGreaterThan(before + 25);

    // On the last song Next is offered only on repeat all, and goes to the first.
    await page.keyboard.press("Control+ArrowRight");
    await hearing(page, five[1]!.id);
    for (const song of five.slice(2)) {
      await control(page, "Next").click();
      await expect.poll(async () => (await audioState(page)).src).toBe(`/audio/${song.id}`);
    }
    // The element gets a step's song before the store hears of the step.
    await expect.poll(() => control(page, "Next").isDisabled()).toBe(true);
    await page.keyboard.press("r");
    expect(await bar(page).getByRole("button", { name: "Repeat: all" }).getAttribute("aria-pressed")).toBe("true");
    expect(await control(page, "Next").isEnabled()).toBe(true);
    await control(page, "Next").click();
    await expect.poll(async () => (await audioState(page)).src).toBe(`/audio/${five[0]!.id}`);

    await page.keyboard.press("s");
    await page.keyboard.press("r"); // repeat one
    const shuffle = bar(page).getByRole("button", { name: "Shuffle" });
    expect(await shuffle.getAttribute("aria-pressed")).toBe("true");
    expect((await audioState(page)).src).toBe(`/audio/${five[0]!.id}`);
    // Shuffle pressed right after Next keeps the step: the bar names the song heard.
    await expect.poll(() => barTitle(page).textContent()).toContain(five[0]!.title);
    await bar(page).getByRole("button", { name: "Repeat: one" }).getByText("1").waitFor();
    await page.evaluate(() => document.fonts.ready);
    await keepScreenshot(bar(page), "bar-shuffle-repeat-one");

    await page.keyboard.press("?");
    const dialog = page.getByRole("dialog", { name: "Keyboard shortcuts" });
    await dialog.waitFor();
    await keepScreenshot(page, "keyboard-shortcuts");
    expect(await seriousViolations(page, '[role="dialog"]')).toEqual([]);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await seriousViolations(page, '[data-testid="now-playing-bar"]')).toEqual([]);
  },
  journeyTimeout,
);

test(
  "after a restart the last song waits paused at its position, and Play resumes it",
  async ({ page, mervo }) => {
    const listed = [1, 2].map((n) => song(n, images()));
    const server = await mervo({
      extraCACerts: host.authority,
      ytDlpRules: streamRules(),
      library: libraryText([playlist("Kept", listed)]),
    });
    await openFrame(page, server.address);
    await playPlaylist(page, "Kept");
    await hearing(page, listed[0]!.id);
    await page
      .getByRole("slider", { name: "Seek" })
      .first()
      .evaluate((slider) => {
        const input = slider as HTMLInputElement;
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, "100");
        input.dispatchEvent(new Event("input", { bubbles: true }));
      });
    await hearing(page, listed[0]!.id, 100);
    await control(page, "Pause").click();
    await control(page, "Play").waitFor();

    await server.restart();
    // The new address differs in its fragment only, which alone would not load the page anew.
    await page.goto("about:blank");
    await openFrame(page, server.address);
    await control(page, "Play").waitFor();
    expect(await bar(page).getByRole("button", { name: "Open now playing" }).textContent()).toBe(
      `${listed[0]!.title}${listed[0]!.artist}`,
    );
    const shown = await bar(page).getByRole("slider", { name: "Seek" }).inputValue();
    expect(Number(shown)).toBeGreaterThanOrEqual(100);
    expect((await audioState(page)).src).toBe("blank"); // nothing fetched before Play
    await control(page, "Play").click();
    await hearing(page, listed[0]!.id, 100);
    expect(await navEntry(page, "Search").count()).toBe(1);
    expect(await viewArea(page).count()).toBe(1);
  },
  journeyTimeout,
);
