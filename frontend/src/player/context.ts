import { createContext, useContext } from "react";
import { useStore } from "zustand";
import { playOrderOf, useAppStore } from "../store/appStore";
import { canStepForward } from "../store/playOrder";
import type { Playback, PlayerState } from "./playback";
import { hasPrevious } from "./rules";

export const PlaybackContext = createContext<Playback | null>(null);

export function usePlayback(): Playback {
  const playback = useContext(PlaybackContext);
  if (!playback) throw new Error("usePlayback outside the Player");
  return playback;
}

export function usePlayerState<T>(selector: (state: PlayerState) => T): T {
  return useStore(usePlayback().state, selector);
}

/** Everything the transport buttons show and do. */
export function useTransport() {
  const playback = usePlayback();
  return {
    playing: useAppStore((s) => s.playing),
    loading: usePlayerState((s) => s.loading),
    hasPrevious: useAppStore(hasPrevious),
    hasNext: useAppStore((s) => canStepForward(playOrderOf(s))),
    onToggle: playback.toggle,
    onPrevious: playback.previous,
    onNext: playback.next,
  };
}
