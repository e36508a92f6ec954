// Long work on the page's one thread (building and sending a large library)
// is cut into slices of a few milliseconds, with a pause between them in
// which the page can draw and answer input.

/** How long one slice of work may hold the page. */
const sliceBudget = 8;

/** Gives the page a turn: resumes in a task of its own. */
export const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Returns a check to make between small steps of long work: once the slice
 * has run past its budget it gives a pause to await, else nothing, so that
 * the steps in between cost no waiting at all. */
export function sliceBreaks(pause: () => Promise<void> = nextTask): () => Promise<void> | undefined {
  let sliceStart = performance.now();
  return () => {
    if (performance.now() - sliceStart <= sliceBudget) return undefined;
    return pause().then(() => {
      sliceStart = performance.now();
    });
  };
}
