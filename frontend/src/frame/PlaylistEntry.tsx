import { memo } from "react";
import { cn } from "../components/cn";
import { CoverMosaic } from "../components/CoverMosaic";
import type { ImportProgress } from "../store/appStore";
import { formatCount } from "../store/format";
import type { Playlist } from "../store/library";

function ImportBar({ done, total }: ImportProgress) {
  // A total of 0 must not divide by zero: the bar then shows no fill.
  const fraction = done / Math.max(total, 1);
  return (
    <span
      role="progressbar"
      aria-label={`Importing ${done} of ${total}`}
      aria-valuemin={0}
      aria-valuemax={total}
      aria-valuenow={done}
      title={`Importing ${done} of ${total}`}
      className="mt-1.5 block h-1 overflow-hidden rounded-full bg-white/10"
    >
      <span
        className="block h-full rounded-full bg-primary transition-[width] duration-500 ease-spring"
        style={{ width: `${fraction * 100}%` }}
      />
    </span>
  );
}

interface PlaylistEntryProps {
  playlist: Playlist;
  progress: ImportProgress | undefined;
  active: boolean;
  onOpen: (playlistId: string) => void;
}

/** One playlist in the sidebar. A library can hold hundreds: an entry draws
 * again only when its own playlist, progress or highlight changes. */
export const PlaylistEntry = memo(function PlaylistEntry({ playlist, progress, active, onOpen }: PlaylistEntryProps) {
  return (
    <button
      type="button"
      onClick={() => onOpen(playlist.id)}
      aria-current={active ? "page" : undefined}
      className={cn(
        "flex w-full items-center gap-3 rounded-2xl p-2 text-left transition",
        active ? "bg-white/7" : "hover:bg-white/5",
      )}
    >
      <CoverMosaic images={playlist.songs.map((song) => song.image)} className="size-10 rounded-xl" />
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm font-medium">{playlist.name}</span>
        {progress ? (
          <ImportBar done={progress.done} total={progress.total} />
        ) : (
          <span className="block text-xs text-muted-foreground">{formatCount(playlist.songs.length)}</span>
        )}
      </span>
    </button>
  );
});
