import { Maximize2 } from "lucide-react";
import type { Song } from "../store/records";
import { usePlayback } from "./context";
import { PlayerTransportControls } from "./PlayerControls";
import { SeekBar } from "./SeekBar";
import { VolumeControl } from "./VolumeControl";

/** The floating bar over the bottom of the main panel. */
export function NowPlayingBar({ song }: { song: Song }) {
  const playback = usePlayback();
  return (
    <div
      data-testid="now-playing-bar"
      className="@container pointer-events-none absolute inset-x-4 bottom-4 z-10 flex animate-in justify-center duration-700 ease-spring fade-in slide-in-from-bottom-6"
    >
      <div className="pointer-events-auto w-full max-w-4xl rounded-[1.75rem] bg-white/5 p-1.5 shadow-[0_30px_60px_-20px_#000000b3] ring-1 ring-white/10 backdrop-blur-[40px]">
        <div className="grid grid-cols-[minmax(0,1fr)_auto_minmax(0,1fr)] items-center gap-4 rounded-[calc(1.75rem-0.375rem)] bg-[#0d0b0a]/75 py-2 pr-4 pl-2 shadow-[inset_0_1px_0_0_#ffffff14] @max-3xl:grid-cols-[minmax(0,1fr)_auto_auto] @max-3xl:gap-3">
          <button
            type="button"
            aria-label="Open now playing"
            onClick={() => playback.setExpanded(true)}
            className="group flex min-w-0 items-center gap-3 rounded-2xl text-left"
          >
            <span className="relative size-14 shrink-0 overflow-hidden rounded-2xl">
              <img
                src={song.image}
                alt=""
                className="size-full object-cover transition duration-500 ease-spring group-hover:scale-[1.04]"
              />
              <span className="absolute inset-0 grid place-items-center bg-black/50 opacity-0 transition duration-300 group-hover:opacity-100">
                <Maximize2 aria-hidden className="size-4 text-white" />
              </span>
            </span>
            <span className="min-w-0">
              <span className="block truncate text-sm font-medium">{song.title}</span>
              <span className="block truncate text-xs text-muted-foreground">{song.artist}</span>
            </span>
          </button>
          <div className="flex w-[22rem] flex-col gap-1 @max-3xl:w-60">
            <PlayerTransportControls />
            <SeekBar compact />
          </div>
          <VolumeControl />
        </div>
      </div>
    </div>
  );
}
