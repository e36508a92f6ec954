// Tells the operating system what plays through the page's Media Session,
// so that its media overlay and the keyboard's media keys control the player.

import type { AppStore } from "../store/appStore";
import type { Song } from "../store/records";
import type { Playback } from "./playback";
import { currentSong } from "./rules";

/** Seconds that the seek-backward and seek-forward actions move by default. */
export const seekStep = 10;

type MediaControl = "play" | "pause" | "previous" | "next";

function mediaControls(playback: Playback, store: AppStore): Record<MediaControl, () => void> {
  const playing = () => store.getState().playing;
  return {
    play: () => playing() || playback.toggle(),
    pause: () => playing() && playback.toggle(),
    previous: () => playback.previous(),
    next: () => playback.next(),
  };
}

function setHandlers(session: MediaSession, playback: Playback, controls: Record<MediaControl, () => void>) {
  const audio = () => playback.state.getState();
  const handlers: [MediaSessionAction, MediaSessionActionHandler][] = [
    ["play", controls.play],
    ["pause", controls.pause],
    ["previoustrack", controls.previous],
    ["nexttrack", controls.next],
    ["seekto", (details) => details.seekTime !== undefined && playback.seek(details.seekTime)],
    ["seekbackward", (details) => playback.seek(Math.max(0, audio().time - (details.seekOffset ?? seekStep)))],
    [
      "seekforward",
      (details) => playback.seek(Math.min(audio().duration, audio().time + (details.seekOffset ?? seekStep))),
    ],
  ];
  for (const [action, handler] of handlers) {
    try {
      session.setActionHandler(action, handler);
    } catch {
      // An engine that does not know an action simply lacks that control.
    }
  }
  return () => {
    for (const [action] of handlers) {
      try {
        session.setActionHandler(action, null);
      } catch {
        // as above
      }
    }
  };
}

function publishToSession(
  session: MediaSession,
  song: Song | undefined,
  playing: boolean,
  time: number,
  duration: number,
) {
  session.playbackState = song ? (playing ? "playing" : "paused") : "none";
  const shown = session.metadata;
  const changed =
    shown?.title !== song?.title || shown?.artist !== song?.artist || shown?.artwork[0]?.src !== song?.image;
  if (changed) {
    session.metadata = song
      ? new MediaMetadata({ title: song.title, artist: song.artist, artwork: song.image ? [{ src: song.image }] : [] })
      : null;
  }
  if (song && Number.isFinite(duration) && duration > 0) {
    try {
      session.setPositionState({ duration, position: Math.min(Math.max(time, 0), duration), playbackRate: 1 });
    } catch {
      // A position the engine refuses is left out; the next update tries again.
    }
  }
}

/** Between two readings of a playing song the position moves by a fraction
 * of a second; a move back, or forward by more than this, is a seek. */
const seekJump = 1.5;

/** Whether the position moved other than by playing on: the session, which
 * extrapolates from the last position it was given, must hear of it. */
export function isPositionJump(now: number, before: number): boolean {
  return now < before || now - before > seekJump;
}

/** Starts publishing; returns the function that stops. */
export function publishMediaSession(playback: Playback, store: AppStore, target: Window = window): () => void {
  if (!("mediaSession" in target.navigator)) return () => {};
  const session = target.navigator.mediaSession;
  const publish = () => {
    const state = store.getState();
    const { time, duration } = playback.state.getState();
    publishToSession(session, currentSong(state), state.playing, time, duration);
  };

  const stopHandlers = setHandlers(session, playback, mediaControls(playback, store));
  const stopStore = store.subscribe((now, before) => {
    if (now.queue !== before.queue || now.index !== before.index || now.playing !== before.playing) publish();
  });
  // Not on every position: the session moves its own clock on from the last
  // one, and each update costs the engine a round to the operating system.
  const stopPlayer = playback.state.subscribe((now, before) => {
    if (now.duration !== before.duration || isPositionJump(now.time, before.time)) publish();
  });
  publish();
  return () => {
    stopHandlers();
    stopStore();
    stopPlayer();
  };
}
