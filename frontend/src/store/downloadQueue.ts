interface Waiting {
  start: () => void;
  drop: () => void;
}

/** Runs jobs with at most `limit` of them at once, in the order they came,
 * and lets a job that has not started yet be taken back. Many downloads
 * asked for together ("Download playlist", a selection) go through one of
 * these: the engine opens at most six connections to the backend, and a
 * song about to play, a search or a save must never wait behind them. */
export class DownloadQueue {
  private running = 0;
  /** In the order they came; a Map keeps it. */
  private readonly waiting = new Map<string, Waiting>();

  constructor(private readonly limit: number) {}

  /** Runs the job once a place is free and answers what it answers, or
   * `dropped` when the job is taken back before it starts. */
  run<T>(id: string, job: () => Promise<T>, dropped: T): Promise<T> {
    return new Promise<T>((resolve) => {
      const start = () => {
        this.running += 1;
        void job()
          .then(resolve)
          .finally(() => {
            this.running -= 1;
            this.startNext();
          });
      };
      this.waiting.set(id, { start, drop: () => resolve(dropped) });
      this.startNext();
    });
  }

  /** Takes a job back before it starts: true when it was still waiting. */
  drop(id: string): boolean {
    const waiting = this.waiting.get(id);
    if (!waiting) return false;
    this.waiting.delete(id);
    waiting.drop();
    return true;
  }

  private startNext() {
    for (const [id, { start }] of this.waiting) {
      if (this.running >= this.limit) return;
      this.waiting.delete(id);
      start();
    }
  }
}
