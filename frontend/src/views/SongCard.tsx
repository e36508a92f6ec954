import { PlayButton } from "../components/PlayButton";
import type { Song } from "../store/records";

/** A song of the recently saved strip; a double-click or its button plays it. */
export function SongCard({ song, play }: { song: Song; play: () => void }) {
  return (
    <li onDoubleClick={play} className="group w-44 shrink-0 snap-start">
      <div className="relative rounded-3xl bg-white/3 p-1 ring-1 ring-white/6">
        <img
          src={song.image}
          alt=""
          draggable={false}
          loading="lazy"
          className="aspect-square w-full rounded-[calc(1.5rem-0.25rem)] bg-muted object-cover transition-transform duration-700 ease-spring group-hover:scale-[0.97]"
        />
        <PlayButton
          onClick={play}
          label={`Play ${song.title}`}
          className="absolute right-3 bottom-3 size-11 translate-y-2 opacity-0 group-hover:translate-y-0 group-hover:opacity-100 focus-visible:translate-y-0 focus-visible:opacity-100"
        />
      </div>
      <div className="mt-3 px-1">
        <div className="truncate text-sm font-medium">{song.title}</div>
        <div className="mt-0.5 truncate text-xs text-muted-foreground">{song.artist}</div>
      </div>
    </li>
  );
}
