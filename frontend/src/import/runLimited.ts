/** Runs the jobs in list order with at most `limit` of them running at once,
 * and finishes when all have. A failing job does not stop the others; the
 * first failure is passed on once every job has ended. */
export async function runLimited(jobs: readonly (() => Promise<void>)[], limit: number): Promise<void> {
  let next = 0;
  const failures: unknown[] = [];
  const worker = async () => {
    while (next < jobs.length) {
      const job = jobs[next++]!;
      try {
        await job();
      } catch (reason) {
        failures.push(reason);
      }
    }
  };
  const workers = Math.min(Math.max(limit, 1), jobs.length);
  await Promise.all(Array.from({ length: workers }, worker));
  if (failures.length > 0) throw failures[0];
}
