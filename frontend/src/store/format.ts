/** Rounds to the given number of decimals, ties away from zero, and writes
 * exactly that many decimals. */
function fixed(value: number, decimals: number): string {
  const scale = 10 ** decimals;
  const rounded = Math.sign(value) * Math.round(Math.abs(value) * scale);
  return (rounded / scale).toFixed(decimals);
}

const mebibyte = 1024 ** 2;
const gibibyte = 1024 ** 3;

/** Length as minutes and seconds, with no hour part: 3725 gives "62:05". */
export function formatDuration(seconds: number): string {
  if (!Number.isFinite(seconds)) return "0:00";
  const whole = Math.max(0, Math.floor(seconds));
  const minutes = Math.floor(whole / 60);
  const rest = whole % 60;
  return `${minutes}:${String(rest).padStart(2, "0")}`;
}

export function formatCount(n: number): string {
  return `${n} ${n === 1 ? "song" : "songs"}`;
}

export function formatSize(bytes: number): string {
  if (bytes < gibibyte) return `${fixed(bytes / mebibyte, 1)} MB`;
  return `${fixed(bytes / gibibyte, 2)} GB`;
}
