// Tells the operating system what plays, so that its media overlay and the
// keyboard's media keys control the player: through the page's Media Session,
// and, in the gtk window, through a message handler that publishes the same
// over D-Bus (the window calls `mervoMediaControl` back with the action).

import type { AppStore } from "../store/appStore";
import type { Song } from "../store/records";
import type { Playback } from "./playback";
import { currentSong } from "./rules";

/** Seconds that the seek-backward and seek-forward actions move by default. */
export const seekStep = 10;

/** What the gtk window is told whenever the song or its state changes. */
export interface MediaState {
  title: string;
  artist: string;
  artwork: string;
  /** Length in seconds. */
  duration: number;
  status: "Playing" | "Paused" | "Stopped";
}

export type MediaControl = "play" | "pause" | "playpause" | "previous" | "next";

declare global {
  interface Window {
    mervoMediaControl?: (action: MediaControl) => void;
  }
}

function mediaState(song: Song | undefined, playing: boolean, duration: number): MediaState {
  if (!song) return { title: "", artist: "", artwork: "", duration: 0, status: "Stopped" };
  return {
    title: song.title,
    artist: song.artist,
    artwork: song.image,
    duration: Number.isFinite(duration) && duration > 0 ? duration : song.duration,
    status: playing ? "Playing" : "Paused",
  };
}

function mediaControls(playback: Playback, store: AppStore): Record<MediaControl, () => void> {
  const playing = () => store.getState().playing;
  return {
    play: () => playing() || playback.toggle(),
    pause: () => playing() && playback.toggle(),
    playpause: () => playback.toggle(),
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
    ["seekforward", (details) => playback.seek(Math.min(audio().duration, audio().time + (details.seekOffset ?? seekStep)))],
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

function publishToSession(session: MediaSession, song: Song | undefined, playing: boolean, time: number, duration: number) {
  session.playbackState = song ? (playing ? "playing" : "paused") : "none";
  const title = song?.title ?? "";
  if (session.metadata?.title !== title || session.metadata?.artist !== song?.artist) {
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

/** Starts publishing; returns the function that stops. */
export function publishMediaSession(playback: Playback, store: AppStore, target: Window = window): () => void {
  const session = "mediaSession" in target.navigator ? target.navigator.mediaSession : undefined;
  const mediaStateHandler = target.webkit?.messageHandlers?.mervoMediaState;
  let lastPosted = "";

  const publish = () => {
    const state = store.getState();
    const song = currentSong(state);
    const { time, duration } = playback.state.getState();
    if (session) publishToSession(session, song, state.playing, time, duration);
    if (mediaStateHandler) {
      const text = JSON.stringify(mediaState(song, state.playing, duration));
      if (text !== lastPosted) mediaStateHandler.postMessage((lastPosted = text));
    }
  };

  const controls = mediaControls(playback, store);
  target.mervoMediaControl = (action) => {
    if (Object.hasOwn(controls, action)) controls[action]();
  };

  const stopHandlers = session ? setHandlers(session, playback, controls) : () => {};
  const stopStore = store.subscribe((now, before) => {
    if (now.queue !== before.queue || now.index !== before.index || now.playing !== before.playing) publish();
  });
  const stopPlayer = playback.state.subscribe((now, before) => {
    if (now.time !== before.time || now.duration !== before.duration) publish();
  });
  publish();
  return () => {
    stopHandlers();
    stopStore();
    stopPlayer();
    delete target.mervoMediaControl;
  };
}
