import { describe, expect, test } from "vitest";
import { formatCount, formatDuration, formatSize } from "./format";

describe("formatDuration", () => {
  test.each([
    [NaN, "0:00"],
    [Infinity, "0:00"],
    [-Infinity, "0:00"],
    [0, "0:00"],
    [5, "0:05"],
    [59.9, "0:59"],
    [60, "1:00"],
    [3600, "60:00"],
    [3725, "62:05"],
  ])("%s seconds read %s", (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});

describe("formatCount", () => {
  test.each([
    [0, "0 songs"],
    [1, "1 song"],
    [2, "2 songs"],
  ])("%i reads %s", (n, text) => {
    expect(formatCount(n)).toBe(text);
  });
});

describe("formatSize", () => {
  test.each([
    [0, "0.0 MB"],
    [1024 ** 2, "1.0 MB"],
    // 0.25 MB lies exactly between 0.2 and 0.3: ties go away from zero.
    [262144, "0.3 MB"],
    [1073741823, "1024.0 MB"],
    [1073741824, "1.00 GB"],
    // 1.125 GB is again an exact tie.
    [1207959552, "1.13 GB"],
    [10737418240, "10.00 GB"],
  ])("%i bytes read %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});
