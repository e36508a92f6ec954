// Long work on the page's one thread (building and sending a large library)
// is cut into slices of a few milliseconds, with a pause between them in
// which the page can draw and answer input.

/** How long one slice of work may hold the page. On a busy machine the
 * page's thread shares the processors with the backend and the browser
 * (a save keeps both busy), and a slice then takes several times as long
 * on the clock as on the processor, so the budget is kept small. */
const sliceBudget = 4;

/** Pauses waiting for their turn, resumed in order, one per message. */
const waiting: (() => void)[] = [];
let turns: MessagePort | undefined;

/** One channel for every pause: ports are costly to make and to collect. */
function turnPort(): MessagePort {
  if (!turns) {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => waiting.shift()?.();
    turns = channel.port2;
  }
  return turns;
}

/** Gives the page a turn: resumes in a task of its own, queued behind the
 * tasks already waiting. A message rather than a timer: nested timers are
 * held back at least 4 ms each, which would leave the page idle for as long
 * as it works. */
export const nextTask = () =>
  new Promise<void>((resolve) => {
    waiting.push(resolve);
    turnPort().postMessage(null);
  });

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
