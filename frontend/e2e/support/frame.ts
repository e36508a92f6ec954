// Where the tests find the frame's parts, by the names a person (or a screen
// reader) would use.
import type { Page } from "playwright-core";

export const sidebar = (page: Page) => page.getByRole("complementary", { name: "Library" });
export const navigation = (page: Page) => page.getByRole("navigation", { name: "Navigation" });
export const playlistList = (page: Page) => page.getByRole("navigation", { name: "Playlists" });
export const navEntry = (page: Page, label: string) =>
  navigation(page).getByRole("button", { name: new RegExp(`^${label}\\b`) });
export const playlistEntry = (page: Page, name: string) =>
  playlistList(page).getByRole("button", { name: new RegExp(`^${name}\\b`) });

/** Opens the page and waits until the main frame is drawn. */
export async function openFrame(page: Page, address: string): Promise<void> {
  await page.goto(address);
  await sidebar(page).waitFor();
}

/** The labels of the entries that are marked as the current view. */
export async function activeEntries(page: Page): Promise<string[]> {
  return sidebar(page)
    .locator('[aria-current="page"]')
    .evaluateAll((entries) => entries.map((entry) => entry.textContent?.trim() ?? ""));
}

/** Records, from before the page's script runs, every distinct state of the
 * root element: "empty" while nothing is drawn, "frame:<text of each playlist entry>"
 * once the sidebar is there, "other" for anything else. Read it back with
 * `drawnStates`. */
export async function recordDrawnStates(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const states: string[] = [];
    (window as unknown as { drawnStates: string[] }).drawnStates = states;
    const describe = () => {
      const root = document.getElementById("root");
      if (!root) return null;
      const aside = root.querySelector('aside[aria-label="Library"]');
      if (aside) {
        const entries = [...aside.querySelectorAll('nav[aria-label="Playlists"] li')];
        return `frame:${entries.map((entry) => entry.textContent).join("|")}`;
      }
      return root.textContent === "" && root.querySelectorAll("img,svg,button").length === 0 ? "empty" : "other";
    };
    const record = () => {
      const state = describe();
      if (state !== null && states[states.length - 1] !== state) states.push(state);
    };
    new MutationObserver(record).observe(document, { childList: true, subtree: true });
  });
}

export const drawnStates = (page: Page) =>
  page.evaluate(() => (window as unknown as { drawnStates: string[] }).drawnStates);
