// Waiting for the page to be at rest before a measured turn, so that no
// turn pays for work left over from the one before.
import type { Page } from "playwright-core";

/** Waits until the page has settled: every animation of a finite length
 * has ended and frames come at pace again, three in a row within 50 ms of
 * each other. A song change starts a 1.6-second cross-fade of the backdrop,
 * and the engine may raster for a while after a fade; a turn that began
 * before would pay for the previous turn's work, whichever element it
 * measures. Animations without an end, such as a playing row's equaliser,
 * are left running. */
export function settled(page: Page): Promise<void> {
  return page.evaluate(
    () =>
      new Promise<void>((done) => {
        const animating = () =>
          document.getAnimations().some((animation) => {
            const { endTime } = animation.effect?.getComputedTiming() ?? {};
            return endTime !== Infinity && animation.playState === "running";
          });
        let last = performance.now();
        let steady = 0;
        const frame = (now: number) => {
          steady = !animating() && now - last < 50 ? steady + 1 : 0;
          last = now;
          if (steady >= 3) done();
          else requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      }),
  );
}
