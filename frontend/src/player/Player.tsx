import { useEffect, useState } from "react";
import { appStore, useAppStore } from "../store/appStore";
import { PlaybackContext, usePlayerState } from "./context";
import { installPlayerKeys } from "./keyboard";
import { publishMediaSession } from "./mediaSession";
import { NowPlayingBar } from "./NowPlayingBar";
import { NowPlayingView } from "./NowPlayingView";
import { createPlayback, localStorageOrNone, type Playback } from "./playback";
import { keepPlayOrder, restoreKeptOrder } from "./resumeKeeper";
import { currentSong } from "./rules";
import { runShortcut } from "./runShortcut";
import { ShortcutsDialog } from "./ShortcutsDialog";
import { bridgePlayModes } from "./windowPlayModes";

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
  const [playback, setPlayback] = useState<Playback | null>(null);

  useEffect(() => {
    // Made by hand and kept outside the body: React listens for every event
    // of the elements it draws and of those within the body (where the
    // notice banner and dialogs are drawn), media events included, and each
    // song's start would wait for a dozen such dispatches that nothing needs.
    const audio = document.createElement("audio");
    audio.preload = "auto";
    document.documentElement.append(audio);
    // The library has loaded by the time the player shows, so a kept order
    // can leave out the songs deleted since.
    const storage = localStorageOrNone();
    const resumeAt = restoreKeptOrder(appStore, storage);
    const created = createPlayback(audio, { resumeAt });
    const stopKeeping = keepPlayOrder(created, appStore, storage);
    const stopKeys = installPlayerKeys({
      run: (action) => runShortcut(action, created, appStore),
      close: () => created.setExpanded(false),
    });
    const stopSession = publishMediaSession(created, appStore);
    const stopBridge = bridgePlayModes(appStore);
    setPlayback(created);
    return () => {
      stopKeeping();
      stopSession();
      stopBridge();
      stopKeys();
      created.dispose();
      // Taken out of the page, the element stops playing.
      audio.remove();
    };
  }, []);

  return (
    playback && (
      <PlaybackContext.Provider value={playback}>
        <NowPlaying />
        <ShortcutsDialog />
      </PlaybackContext.Provider>
    )
  );
}
