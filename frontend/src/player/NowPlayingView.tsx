import { ChevronDown } from "lucide-react";
import { createPortal } from "react-dom";
import { Equalizer } from "../components/Equalizer";
import { cn } from "../components/cn";
import { stagger } from "../components/stagger";
import { layers } from "../components/layers";
import { useAppStore } from "../store/appStore";
import type { Song } from "../store/records";
import { usePlayback } from "./context";
import { PlayerTransportControls } from "./PlayerControls";
import { SeekBar } from "./SeekBar";
import { UpNext } from "./UpNext";

/** The full-window view: large artwork, the controls and the queue. It lies
 * above the frame and below dialogs and notices; its background moves the
 * window. */
export function NowPlayingView({ song }: { song: Song }) {
  const playback = usePlayback();
  const playing = useAppStore((s) => s.playing);
  return createPortal(
    <div
      role="region"
      aria-label="Now playing"
      data-testid="now-playing-view"
      className={cn(
        layers.nowPlaying,
        "fixed inset-0 animate-in overflow-hidden bg-background text-foreground duration-500 ease-spring drag-region fade-in zoom-in-[0.98]",
      )}
    >
      <img
        key={song.image}
        src={song.image}
        alt=""
        className="pointer-events-none absolute inset-0 size-full scale-150 object-cover opacity-60 blur-[80px] saturate-150"
      />
      <div className="pointer-events-none absolute inset-0 bg-linear-to-b from-black/30 via-black/50 to-black/80" />
      <button
        type="button"
        aria-label="Close now playing"
        autoFocus
        onClick={() => playback.setExpanded(false)}
        className="absolute top-6 right-6 z-10 grid size-10 place-items-center rounded-full bg-white/10 ring-1 ring-white/10 backdrop-blur-xl transition duration-300 ease-spring no-drag hover:bg-white/20 active:scale-95"
      >
        <ChevronDown aria-hidden className="size-5" />
      </button>
      <div className="relative grid h-full grid-cols-[1.15fr_1fr] gap-16 p-16 short:gap-10 short:p-10">
        <div className="flex min-h-0 flex-col items-center justify-center gap-8 short:gap-5">
          <div className="rise rounded-[2.25rem] bg-white/6 p-2 shadow-[0_50px_100px_-30px_#000000e6] ring-1 ring-white/10">
            <img
              src={song.image}
              alt=""
              className={cn(
                "size-[min(46vh,26rem)] rounded-[1.75rem] object-cover transition duration-1000 ease-spring short:size-[min(32vh,26rem)]",
                !playing && "scale-[0.96] opacity-80",
              )}
            />
          </div>
          <div className="rise w-full max-w-[34rem]" style={stagger(1)}>
            <span className="eyebrow inline-flex items-center gap-2 rounded-full bg-white/10 px-3 py-1 text-white/70 ring-1 ring-white/10">
              <Equalizer paused={!playing} />
              Now playing
            </span>
            <h2 className="mt-4 line-clamp-2 font-serif text-6xl leading-[0.95] font-normal tracking-tight short:mt-3 short:text-5xl">
              {song.title}
            </h2>
            <p className="mt-2 truncate text-lg text-white/60">{song.artist}</p>
            <div className="mt-8 short:mt-5">
              <SeekBar />
            </div>
            <div className="mt-4 short:mt-3">
              <PlayerTransportControls large />
            </div>
          </div>
        </div>
        <div className="rise flex min-h-0 flex-col justify-center" style={stagger(2)}>
          <UpNext />
        </div>
      </div>
    </div>,
    document.body,
  );
}
