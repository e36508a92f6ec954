import { ChevronRight, Search } from "lucide-react";
import { useId, useState } from "react";
import { cn } from "../components/cn";
import { useAppStore } from "../store/appStore";
import { formatDuration } from "../store/format";
import type { Track } from "../store/records";
import { searchForTrack } from "./searchForTrack";

function SearchButton({ track }: { track: Track }) {
  const [searching, setSearching] = useState(false);
  const search = async () => {
    setSearching(true);
    await searchForTrack(track);
    setSearching(false);
  };
  return (
    <button
      type="button"
      aria-label={`Search for ${track.artist} – ${track.title}`}
      disabled={searching}
      onClick={() => void search()}
      className="flex items-center gap-1.5 rounded-full px-3 py-1.5 text-xs ring-1 ring-white/10 transition hover:bg-white/10 disabled:opacity-60"
    >
      <Search aria-hidden className={cn("size-3.5", searching && "animate-pulse")} />
      {searching ? "Searching…" : "Search"}
    </button>
  );
}

/** The tracks of an imported playlist that found no song, folded away
 * under the list; each one can be searched for by hand. */
export function NotFoundSection({ playlistId }: { playlistId: string }) {
  const tracks = useAppStore((s) => s.playlists.find((p) => p.id === playlistId)?.notFound);
  const [open, setOpen] = useState(false);
  const listId = useId();
  if (!tracks || tracks.length === 0) return null;
  return (
    <section aria-label="Not found" className="mt-8 px-10">
      <button
        type="button"
        aria-expanded={open}
        aria-controls={listId}
        onClick={() => setOpen(!open)}
        className="flex items-center gap-2 rounded-full px-3 py-1.5 text-sm text-muted-foreground transition hover:text-white"
      >
        <ChevronRight aria-hidden className={cn("size-4 transition", open && "rotate-90")} />
        Not found ({tracks.length})
      </button>
      {open && (
        <ul id={listId} className="mt-2 grid gap-0.5">
          {tracks.map((track, position) => (
            <li key={position} className="flex h-12 items-center gap-4 rounded-xl px-3 text-sm hover:bg-white/4">
              <span className="min-w-0 flex-1">
                <span className="block truncate">{track.title}</span>
                <span className="block truncate text-xs text-muted-foreground">{track.artist}</span>
              </span>
              <span className="text-xs text-muted-foreground tabular-nums">{formatDuration(track.duration)}</span>
              <SearchButton track={track} />
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
