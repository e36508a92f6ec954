// Where the browser tests find the player, and what they read from its
// audio element.
import { execFileSync } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { playlistEntry } from "./frame";

export const bar = (page: Page) => page.getByTestId("now-playing-bar");
export const expandedView = (page: Page) => page.getByRole("region", { name: "Now playing" });
export const barTitle = (page: Page) => bar(page).getByRole("button", { name: "Open now playing" });
export const control = (page: Page, name: string) => bar(page).getByRole("button", { name, exact: true });

/** Opens the playlist and presses its Play button. */
export async function playPlaylist(page: Page, name: string): Promise<void> {
  await playlistEntry(page, name).click();
  await page.getByRole("main").getByRole("button", { name: "Play", exact: true }).first().click();
  await bar(page).waitFor();
}

export interface AudioState {
  src: string;
  time: number;
  paused: boolean;
}

export function audioState(page: Page): Promise<AudioState> {
  return page.evaluate(() => {
    const audio = document.querySelector("audio")!;
    return { src: new URL(audio.src || "about:blank").pathname, time: audio.currentTime, paused: audio.paused };
  });
}

/** How long a song may take to become playable: a stream is fetched whole and
 * remuxed first, which on a busy machine takes a while. */
export const loadTimeout = 90_000;

/** Waits until the element plays the given song past the given second. */
export async function hearing(page: Page, id: string, seconds = 0.3): Promise<void> {
  await page.waitForFunction(
    ({ id, seconds }) => {
      const audio = document.querySelector("audio");
      return !!audio && audio.src.endsWith(`/audio/${id}`) && !audio.paused && audio.currentTime > seconds;
    },
    { id, seconds },
    { timeout: loadTimeout },
  );
}

/** Moves a range slider the way a person does, through its input event. */
export async function moveSlider(page: Page, name: string, value: number): Promise<void> {
  await page
    .getByRole("slider", { name })
    .first()
    .evaluate((slider, value) => {
      const input = slider as HTMLInputElement;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, String(value));
      input.dispatchEvent(new Event("input", { bubbles: true }));
    }, value);
}

/** A real song file of the given length, made by ffmpeg. */
export function songFile(seconds: number): string {
  const file = join(mkdtempSync(join(tmpdir(), "mervo-song-")), "song.m4a");
  execFileSync("ffmpeg", [
    "-v",
    "error",
    "-f",
    "lavfi",
    "-i",
    `sine=frequency=440:duration=${seconds}`,
    "-c:a",
    "aac",
    "-b:a",
    "96k",
    "-movflags",
    "+faststart",
    file,
  ]);
  return file;
}
