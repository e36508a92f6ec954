import { expect, test } from "vitest";
import { pending } from "../test/pending";
import { DownloadQueue } from "./downloadQueue";

test("runs at most the limit at once, in the order asked, and takes back one still waiting", async () => {
  const queue = new DownloadQueue(2);
  const jobs = ["a", "b", "c", "d"].map((id) => ({ id, call: pending<string>(), started: false }));
  const answers = jobs.map((job) =>
    queue.run(
      job.id,
      () => {
        job.started = true;
        return job.call.promise;
      },
      "dropped",
    ),
  );
  expect(jobs.map((job) => job.started)).toEqual([true, true, false, false]);

  expect(queue.drop("c")).toBe(true);
  expect(queue.drop("a")).toBe(false); // running: only the backend can stop it
  await expect(answers[2]).resolves.toBe("dropped");

  jobs[0]!.call.resolve("a done");
  await expect(answers[0]).resolves.toBe("a done");
  expect(jobs.map((job) => job.started)).toEqual([true, true, false, true]);

  jobs[1]!.call.resolve("b done");
  jobs[3]!.call.resolve("d done");
  await expect(Promise.all([answers[1], answers[3]])).resolves.toEqual(["b done", "d done"]);
});
