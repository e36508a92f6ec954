import { useEffect, useRef, useState } from "react";
import { appStore, useAppStore } from "../store/appStore";
import { PlaybackContext, usePlayerState } from "./context";
import { installPlayerKeys } from "./keyboard";
import { publishMediaSession } from "./mediaSession";
import { NowPlayingBar } from "./NowPlayingBar";
import { NowPlayingView } from "./NowPlayingView";
import { createPlayback, type Playback } from "./playback";
import { currentSong } from "./rules";

function NowPlaying() {
  const song = useAppStore(currentSong);
  const expanded = usePlayerState((s) => s.expanded);
  if (!song) return null;
  return (
    <>
      <NowPlayingBar song={song} />
      {expanded && <NowPlayingView song={song} />}
    </>
  );
}

/** The one audio element of the page and the controls that drive it. */
export function Player() {
  const audio = useRef<HTMLAudioElement>(null);
  const [playback, setPlayback] = useState<Playback | null>(null);

  useEffect(() => {
    const created = createPlayback(audio.current!);
    const stopKeys = installPlayerKeys({ toggle: created.toggle, close: () => created.setExpanded(false) });
    const stopSession = publishMediaSession(created, appStore);
    setPlayback(created);
    return () => {
      stopSession();
      stopKeys();
      created.dispose();
    };
  }, []);

  return (
    <>
      <audio ref={audio} preload="auto" />
      {playback && (
        <PlaybackContext.Provider value={playback}>
          <NowPlaying />
        </PlaybackContext.Provider>
      )}
    </>
  );
}
