import { useVirtualizer } from "@tanstack/react-virtual";
import { ArrowRight } from "lucide-react";
import { memo, useEffect, useMemo, useRef } from "react";
import { Chip } from "../components/Chip";
import { PillButton } from "../components/PillButton";
import { stagger } from "../components/stagger";
import { appStore, useAppStore, useDownloadedSongs, type View } from "../store/appStore";
import type { Playlist } from "../store/library";
import type { Song } from "../store/records";
import { dateChipText, greetingWord } from "./greeting";
import { remInPixels } from "../components/remInPixels";
import { useOffsetInScroller } from "../tracks/scrollParent";
import { ShelfCard } from "./ShelfCard";
import { downloadsShelfArea, playlistShelfArea, playlistsInRows, recentlySaved, shelfRowCount } from "./shelves";
import { SongCard } from "./SongCard";

const setView = (view: View) => appStore.getState().setView(view);
const play = (songs: readonly Song[], name: string, index = 0) =>
  appStore.getState().playQueue([...songs], index, name);

function Greeting() {
  const now = new Date();
  return (
    <header className="rise mb-14">
      <Chip text={dateChipText(now)} />
      <h1 className="mt-5 font-serif text-[5.5rem] leading-[0.9] font-normal tracking-tight">
        Good <em className="text-primary">{greetingWord(now.getHours())}</em>.
      </h1>
    </header>
  );
}

function EmptyShelf() {
  return (
    <section style={stagger(1)} className="rise my-16 max-w-xl">
      <p className="font-serif text-4xl text-white/90">
        Your shelf is empty. Find a song you love and it'll live here, offline, forever.
      </p>
      <PillButton label="Search songs" icon={ArrowRight} onClick={() => setView({ kind: "search" })} className="mt-8" />
    </section>
  );
}

/** A playlist's shelf. Each draws again only when its own playlist, place
 * or entrance changes. */
const PlaylistShelf = memo(function PlaylistShelf({
  playlist,
  area,
  position,
}: {
  playlist: Playlist;
  area: string;
  position: number;
}) {
  return (
    <ShelfCard
      area={area}
      position={position}
      label="Playlist"
      title={playlist.name}
      songs={playlist.songs}
      open={() => setView({ kind: "playlist", id: playlist.id })}
      play={() => play(playlist.songs, playlist.name)}
    />
  );
});

/** One grid row of shelves (10.5rem) and the gap below it. */
const shelfRowRem = 10.5 + 1;
/** Rows drawn beyond the visible ones, so a quick scroll finds them ready. */
const overscanRows = 1;

/** The grid rows of shelves in view, from 1. The grid keeps the height of
 * all its rows, so the page scrolls as if every shelf were there, but only
 * the shelves in view are drawn: a library of hundreds of playlists opens
 * as quickly as one of a few. */
function useShelfRowsInView(rowCount: number) {
  const { ref, scroller, offset } = useOffsetInScroller<HTMLElement>();
  const rowHeight = useMemo(() => remInPixels() * shelfRowRem, []);
  const virtualizer = useVirtualizer({
    count: rowCount,
    getScrollElement: () => scroller,
    estimateSize: () => rowHeight,
    overscan: overscanRows,
    scrollMargin: offset,
  });
  const rows = virtualizer.getVirtualItems();
  return { ref, first: (rows[0]?.index ?? 0) + 1, last: (rows.at(-1)?.index ?? -1) + 1 };
}

function Shelves({ downloads }: { downloads: readonly Song[] }) {
  const playlists = useAppStore((s) => s.playlists);
  const rowCount = shelfRowCount(playlists.length);
  const { ref, first, last } = useShelfRowsInView(rowCount);
  const [start, end] = playlistsInRows(first, last, playlists.length);

  // The shelves of the first drawing rise one after another; those drawn
  // later, as the view scrolls, rise at once instead of waiting their turn.
  const firstDraw = useRef(true);
  useEffect(() => {
    if (last > 0) firstDraw.current = false;
  });

  return (
    <section
      ref={ref}
      aria-label="Shelves"
      className="@container mb-20 grid grid-cols-4 gap-4"
      style={{ gridTemplateRows: `repeat(${rowCount}, 10.5rem)` }}
    >
      <ShelfCard
        large
        area={downloadsShelfArea}
        position={1}
        label="Library"
        title="Downloads"
        songs={downloads}
        open={() => setView({ kind: "downloads" })}
        play={() => play(downloads, "Downloads")}
      />
      {playlists.slice(start, end).map((playlist, i) => (
        <PlaylistShelf
          key={playlist.id}
          playlist={playlist}
          area={playlistShelfArea(start + i)}
          position={firstDraw.current ? start + i + 2 : 0}
        />
      ))}
    </section>
  );
}

function RecentlySaved({ songs }: { songs: readonly Song[] }) {
  return (
    <section aria-labelledby="recently-saved" style={stagger(3)} className="rise">
      <div className="flex items-baseline justify-between">
        <h2 id="recently-saved" className="font-serif text-4xl font-normal tracking-tight">
          Recently saved
        </h2>
        <button
          type="button"
          onClick={() => setView({ kind: "downloads" })}
          className="text-sm text-muted-foreground transition hover:text-white"
        >
          See all
        </button>
      </div>
      <ul className="-mx-10 mt-6 flex snap-x snap-mandatory scroll-px-10 [scrollbar-width:none] gap-5 overflow-x-auto px-10 pb-4">
        {songs.map((song, i) => (
          <SongCard key={song.id} song={song} play={() => play(songs, "Recently saved", i)} />
        ))}
      </ul>
    </section>
  );
}

/** "Listen now": a greeting, the shelves, and the newest downloads. */
export function HomeView() {
  const downloads = useDownloadedSongs();
  const hasPlaylists = useAppStore((s) => s.playlists.length > 0);
  const recent = recentlySaved(downloads);
  const empty = !hasPlaylists && downloads.length === 0;

  return (
    <div className="px-10 pt-14">
      <Greeting />
      {empty ? <EmptyShelf /> : <Shelves downloads={downloads} />}
      {recent.length > 0 && <RecentlySaved songs={recent} />}
    </div>
  );
}
