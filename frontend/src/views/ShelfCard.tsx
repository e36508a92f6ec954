import { cn } from "../components/cn";
import { CoverMosaic } from "../components/CoverMosaic";
import { PlayButton } from "../components/PlayButton";
import { stagger } from "../components/stagger";
import { formatCount } from "../store/format";
import type { Song } from "../store/records";

interface ShelfCardProps {
  label: string;
  title: string;
  songs: readonly Song[];
  open: () => void;
  play: () => void;
  large?: boolean;
  /** Where the card stands in the shelf grid (CSS grid-area). */
  area: string;
  position: number;
}

/** A shelf of the home view: its songs' covers, what it is, and play. A
 * click anywhere on it opens the shelf; the button inside serves the keyboard. */
export function ShelfCard({ label, title, songs, open, play, large = false, area, position }: ShelfCardProps) {
  return (
    <div
      style={{ ...stagger(position), gridArea: area }}
      onClick={open}
      className="rise group relative cursor-pointer rounded-[1.75rem] bg-white/3 p-1.5 ring-1 ring-white/6 transition duration-700 ease-spring hover:bg-white/6 active:scale-[0.99]"
    >
      <button
        type="button"
        aria-label={`${title}, ${formatCount(songs.length)}`}
        className="relative block size-full overflow-hidden rounded-[calc(1.75rem-0.375rem)] bg-elevated text-left shadow-[inset_0_1px_0_#ffffff14]"
      >
        <CoverMosaic
          images={songs.map((song) => song.image)}
          className="absolute inset-0 size-full rounded-none transition-transform duration-[1200ms] ease-spring group-hover:scale-105"
          // A small card's words fill its lower half: the placeholder's icon
          // keeps to the top corner, clear of them and of the play button.
          iconClassName={large ? undefined : "m-4 size-7 self-start justify-self-end @max-3xl:m-3 @max-3xl:size-6"}
        />
        <div className="absolute inset-0 bg-linear-to-t from-black/85 via-black/30 to-transparent" />
        <div className="absolute inset-x-0 bottom-0 min-w-0 p-5 pr-20 @max-3xl:p-3">
          <div className="eyebrow text-white/60">{label}</div>
          <div
            className={cn(
              "mt-1.5 truncate font-serif leading-none tracking-tight",
              large ? "text-5xl @max-3xl:text-3xl" : "text-2xl @max-3xl:text-lg",
            )}
          >
            {title}
          </div>
          <div className="mt-1.5 truncate text-xs text-white/60">{formatCount(songs.length)}</div>
        </div>
      </button>
      {songs.length > 0 && (
        <PlayButton
          onClick={play}
          label={`Play ${title}`}
          className={cn(
            "absolute right-6.5 bottom-6.5 translate-y-2 opacity-0 group-hover:translate-y-0 group-hover:opacity-100 focus-visible:translate-y-0 focus-visible:opacity-100",
            large ? "size-14" : "size-10",
          )}
        />
      )}
    </div>
  );
}
