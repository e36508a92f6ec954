// The player's small decisions, apart from the audio element and the store so
// that each can be checked with a table.

import type { Song } from "../store/records";

/** Where the player sits in its queue. */
export interface QueuePosition {
  queue: readonly Song[];
  index: number;
}

export function currentSong({ queue, index }: QueuePosition): Song | undefined {
  return index >= 0 && index < queue.length ? queue[index] : undefined;
}

/** Previous is offered whenever something plays: it restarts the song. */
export function hasPrevious(position: QueuePosition): boolean {
  return currentSong(position) !== undefined;
}

/** The songs waiting after the current one. */
export function upNextCount({ queue, index }: QueuePosition): number {
  return Math.max(0, queue.length - index - 1);
}

/** Within the first seconds of a song, Previous goes back a song; later it
 * restarts the song. */
export const restartAfterSeconds = 3;

export function previousAction(position: number): "restart" | "back" {
  return position > restartAfterSeconds ? "restart" : "back";
}

export type VolumeIconName = "VolumeX" | "Volume1" | "Volume2";

export function volumeIcon(level: number, muted: boolean): VolumeIconName {
  if (muted || level <= 0) return "VolumeX";
  return level < 0.5 ? "Volume1" : "Volume2";
}

/** The volume the element plays at. */
export function effectiveVolume(level: number, muted: boolean): number {
  return muted ? 0 : level;
}

/** How far a slider is filled, from 0 to 1; 0 when there is no length to
 * measure against. */
export function fillFraction(value: number, maximum: number): number {
  if (!Number.isFinite(maximum) || maximum <= 0 || !Number.isFinite(value)) return 0;
  return Math.min(Math.max(value / maximum, 0), 1);
}

/** The slider's range: nothing to seek in before the length is known. */
export function seekableLength(duration: number): number {
  return Number.isFinite(duration) && duration > 0 ? duration : 0;
}
