import { describe, expect, test } from "vitest";
import { callBudget } from "./callBudget";
import { runLimited } from "./runLimited";

/** Jobs that each wait for the test to finish them, recording when they start. */
function heldJobs(count: number) {
  const started: number[] = [];
  const finishers: (() => void)[] = [];
  let running = 0;
  let mostAtOnce = 0;
  const jobs = Array.from({ length: count }, (_, i) => () => {
    started.push(i);
    running += 1;
    mostAtOnce = Math.max(mostAtOnce, running);
    return new Promise<void>((resolve) => {
      finishers[i] = () => {
        running -= 1;
        resolve();
      };
    });
  });
  return { jobs, started, finishers, mostAtOnce: () => mostAtOnce };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("runLimited", () => {
  test("keeps at most the limit running and starts jobs in list order as slots free", async () => {
    const { jobs, started, finishers, mostAtOnce } = heldJobs(5);
    let finished = false;
    const run = runLimited(jobs, 2).then(() => (finished = true));
    await settle();
    expect(started).toEqual([0, 1]);
    finishers[1]!();
    await settle();
    expect(started).toEqual([0, 1, 2]);
    finishers[0]!();
    finishers[2]!();
    await settle();
    expect(started).toEqual([0, 1, 2, 3, 4]);
    expect(finished).toBe(false);
    finishers[3]!();
    finishers[4]!();
    await run;
    expect(mostAtOnce()).toBe(2);
  });

  test.for([
    { jobs: 3, limit: 8 },
    { jobs: 0, limit: 8 },
  ])("with $jobs jobs and a limit of $limit runs every job at once and finishes", async ({ jobs: count, limit }) => {
    const { jobs, started, finishers } = heldJobs(count);
    const run = runLimited(jobs, limit);
    await settle();
    expect(started).toEqual(Array.from({ length: count }, (_, i) => i));
    finishers.forEach((finish) => finish());
    await expect(run).resolves.toBeUndefined();
  });

  test("a failing job does not stop the others; the failure is passed on at the end", async () => {
    const ran: number[] = [];
    const jobs = [0, 1, 2, 3].map((i) => async () => {
      ran.push(i);
      if (i === 1) throw new Error("job 1 broke");
    });
    await expect(runLimited(jobs, 2)).rejects.toThrow("job 1 broke");
    expect(ran).toEqual([0, 1, 2, 3]);
  });
});

describe("callBudget", () => {
  test("keeps at most its places in flight and lets waiting calls in first come, first served", async () => {
    const run = callBudget(2);
    const { jobs, started, finishers, mostAtOnce } = heldJobs(4);
    const all = Promise.all(jobs.map((job) => run(job)));
    await settle();
    expect(started).toEqual([0, 1]);
    finishers[1]!();
    await settle();
    expect(started).toEqual([0, 1, 2]);
    finishers[0]!();
    await settle();
    expect(started).toEqual([0, 1, 2, 3]);
    finishers[2]!();
    finishers[3]!();
    await all;
    expect(mostAtOnce()).toBe(2);
  });

  test("a failing call frees its place and passes its failure on", async () => {
    const run = callBudget(1);
    await expect(run(() => Promise.reject("broke"))).rejects.toBe("broke");
    await expect(run(async () => "next")).resolves.toBe("next");
  });
});
