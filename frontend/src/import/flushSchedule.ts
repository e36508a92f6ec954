/** Folds bursts of changes into one write at most every `delay` ms: the
 * first change after a write schedules the next one, and later changes do
 * not move it. */
export function flushSchedule(flush: () => void, delay: number) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  return {
    schedule() {
      if (timer !== undefined) return;
      timer = setTimeout(() => {
        timer = undefined;
        flush();
      }, delay);
    },
    /** Writes at once, dropping a pending write. */
    flushNow() {
      clearTimeout(timer);
      timer = undefined;
      flush();
    },
  };
}
