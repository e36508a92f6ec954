/** A limit on calls in flight: `run` waits for a free place, then calls. */
export function callBudget(places: number) {
  let free = places;
  const waiting: (() => void)[] = [];
  const release = () => {
    const next = waiting.shift();
    if (next) next();
    else free += 1;
  };
  return async function run<T>(call: () => Promise<T>): Promise<T> {
    if (free > 0) free -= 1;
    else await new Promise<void>((resume) => waiting.push(resume));
    try {
      return await call();
    } finally {
      release();
    }
  };
}

/** The browser opens at most six connections to the backend, and every call
 * holds one until it is answered. An import's matches and downloads take
 * seconds each, so together they get four: the audio element and the page's
 * other calls always find a connection free. */
export const importCallBudget = callBudget(4);
