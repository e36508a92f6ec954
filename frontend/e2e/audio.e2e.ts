import { afterAll, beforeAll, expect } from "vitest";
import { test } from "./support/browser";
import { openFrame } from "./support/frame";
import { startStreamHost, type StreamHost } from "./support/streamHost";

let host: StreamHost;
beforeAll(async () => {
  host = await startStreamHost(240);
});
afterAll(() => host.close());

/** Runs in the page: plays the song muted, seeks once it plays (to a second,
 * or to a share of its length when `to` is below 1) and waits until it has
 * played on for `playsOn` seconds from there. */
async function playThenSeek({ song, to, playsOn }: { song: string; to: number; playsOn: number }) {
  const audio = new Audio(song);
  audio.muted = true;
  const reaches = (seconds: number) =>
    new Promise<void>((reached) => {
      const check = () => audio.currentTime >= seconds && reached();
      audio.addEventListener("timeupdate", check);
      check();
    });
  await audio.play();
  await reaches(0.5);
  const target = to < 1 ? audio.duration * to : to;
  audio.currentTime = target;
  await reaches(target + playsOn);
  return { duration: audio.duration, time: audio.currentTime };
}

test("a streamed song plays from the audio route and seeks by byte ranges", async ({ page, mervo, trouble }) => {
  const server = await mervo({
    extraCACerts: host.authority,
    ytDlpRules: [{ match: "bestaudio", stdout: `${host.address}\n{}\n` }],
  });
  // In the order the page asked; a request the browser dropped after the
  // seek still had its answer's head.
  const audioRequests: Promise<{ range: string; status: number }>[] = [];
  page.on("request", (request) => {
    if (!new URL(request.url()).pathname.startsWith("/audio/")) return;
    audioRequests.push(
      Promise.all([request.allHeaders(), request.response()]).then(([headers, response]) => ({
        range: headers["range"] ?? "",
        status: response?.status() ?? 0,
      })),
    );
  });
  await openFrame(page, server.address);

  // Far beyond what the browser reads ahead, so it must ask for that part.
  const played = await page.evaluate(playThenSeek, { song: "/audio/tonetone001", to: 230, playsOn: 0.5 });

  expect(played.duration).toBeCloseTo(240, 0);
  expect(played.time).toBeGreaterThanOrEqual(230.5);
  const answers = await Promise.all(audioRequests);
  expect(answers[0]).toEqual({ range: "bytes=0-", status: 206 });
  expect(answers.length).toBeGreaterThan(1);
  for (const answer of answers.slice(1)) {
    expect(answer.status).toBe(206);
    expect(answer.range).toMatch(/^bytes=[1-9]\d*-/);
  }
  // The browser drops the first request when it seeks past what it read.
  const dropped = /^request failed: \S+\/audio\/tonetone001 net::ERR_ABORTED$/;
  expect(trouble.messages.filter((message) => !dropped.test(message))).toEqual([]);
});

// An hour of audio at the service's 128 kb/s, sent at one and a half times
// real time: fetching it whole would take forty minutes.
test("an hour-long stream plays as it arrives and seeks to 90 %", async ({ page, mervo }) => {
  const slow = await startStreamHost(3600, { pace: 1.5, bitrate: "128k" });
  try {
    const server = await mervo({
      extraCACerts: slow.authority,
      ytDlpRules: [{ match: "bestaudio", stdout: `${slow.address}\n{}\n` }],
    });
    await openFrame(page, server.address);
    const played = await page.evaluate(playThenSeek, { song: "/audio/longmix0001", to: 0.9, playsOn: 1 });
    expect(Math.abs(played.duration - 3600)).toBeLessThan(5); // the encoder's priming adds a little
    expect(played.time).toBeGreaterThan(3241);
    // The seek was served by a fetch of its own from far into the stream.
    expect(slow.requests[0]).toBe("bytes=0-");
    expect(slow.requests.some((range) => Number(/^bytes=(\d+)-$/.exec(range)?.[1]) > 40_000_000)).toBe(true);
  } finally {
    await slow.close();
  }
}, 120_000);
