import { useVirtualizer } from "@tanstack/react-virtual";
import { Clock3 } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { cn } from "../components/cn";
import { appStore, useAppStore } from "../store/appStore";
import type { Song } from "../store/records";
import { columnsOf } from "./columns";
import { RowCheckbox } from "./RowCheckbox";
import { rowKeys } from "./rowKeys";
import { remInPixels, useOffsetInScroller } from "./scrollParent";
import { allSelected, queueFor, selectedSongs, toggleAll, toggleOne } from "./selection";
import { SelectionBar } from "./SelectionBar";
import { TrackRow } from "./TrackRow";

export interface TrackListProps {
  songs: readonly Song[];
  /** Set when the list shows a playlist. */
  playlistId?: string;
  /** Set for the downloads: rows of downloaded songs offer deletion. */
  deletable?: boolean;
  /** When set, playing a row queues its song followed by these instead of the rows. */
  upNext?: readonly Song[];
  /** The list's name for assistive technology. */
  label?: string;
}

const noSelection: ReadonlySet<string> = new Set();
/** Rows after the twelfth enter together with it. */
const lastStagger = 12;
/** Rows drawn beyond the visible ones, so a quick scroll finds them ready. */
const overscan = 6;

function currentSongId({ queue, index }: { queue: Song[]; index: number }): string | undefined {
  return index >= 0 && index < queue.length ? queue[index]!.id : undefined;
}

function HeaderRow({ columns, selectable, checked, onToggleAll }: {
  columns: string;
  selectable: boolean;
  checked: boolean;
  onToggleAll: () => void;
}) {
  return (
    <div className={cn("eyebrow mb-2 grid h-12 items-center gap-4 border-b border-white/6 px-4", columns)}>
      {selectable && <RowCheckbox checked={checked} onChange={onToggleAll} label="Select all" />}
      <span className="text-right">#</span>
      <span>Title</span>
      <span className="flex justify-end">
        <Clock3 role="img" aria-label="Duration" className="size-4" />
      </span>
      <span />
    </div>
  );
}

/** Songs as rows: play, download, menus, and, in playlists and downloads,
 * selection with actions on all selected rows. Only the rows in view are
 * drawn, so lists of thousands stay quick. */
export function TrackList({ songs, playlistId, deletable = false, upNext, label = "Songs" }: TrackListProps) {
  const selectable = deletable || playlistId !== undefined;
  const columns = columnsOf(selectable);
  const [selection, setSelection] = useState<ReadonlySet<string>>(noSelection);
  const currentId = useAppStore(currentSongId);
  const playing = useAppStore((s) => s.playing);
  const keys = useMemo(() => rowKeys(songs), [songs]);
  // Songs that left the list stop counting as selected.
  const selected = useMemo(() => selectedSongs(songs, selection), [songs, selection]);
  const anySelected = selected.length > 0;
  const clear = useCallback(() => setSelection(noSelection), []);

  useEffect(() => {
    if (!anySelected) return;
    // An Escape that closed something above the list (a confirmation, a
    // menu) has done its work: the layer marks it handled.
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && !event.defaultPrevented && clear();
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [anySelected, clear]);

  const { ref: rowsRef, scroller, offset } = useOffsetInScroller<HTMLUListElement>();
  const rowHeight = useMemo(() => remInPixels() * 4, []);
  const virtualizer = useVirtualizer({
    count: songs.length,
    getScrollElement: () => scroller,
    estimateSize: () => rowHeight,
    getItemKey: (index) => keys[index] ?? index,
    overscan,
    scrollMargin: offset,
  });
  const rows = virtualizer.getVirtualItems();

  // Rows of the first draw rise one after another; rows drawn later, as the
  // list scrolls, rise at once instead of waiting for their turn.
  const firstDraw = useRef(true);
  useEffect(() => {
    if (rows.length > 0) firstDraw.current = false;
  });

  const play = useCallback(
    (position: number) => {
      const { queue, index } = queueFor(songs, position, upNext);
      appStore.getState().playQueue(queue, index);
    },
    [songs, upNext],
  );
  const toggle = useCallback((id: string) => setSelection((current) => toggleOne(current, id)), []);

  return (
    <div className="px-8 pb-8">
      {anySelected ? (
        <SelectionBar selected={selected} playlistId={playlistId} clear={clear} />
      ) : (
        <HeaderRow
          columns={columns}
          selectable={selectable}
          checked={allSelected(songs, selection)}
          onToggleAll={() => setSelection(toggleAll(songs, selection))}
        />
      )}
      <ul ref={rowsRef} aria-label={label} className="relative" style={{ height: virtualizer.getTotalSize() }}>
        {rows.map(({ index, key, start }) => {
          const song = songs[index]!;
          return (
            <TrackRow
              key={key}
              position={index}
              rowCount={songs.length}
              columns={columns}
              song={song}
              active={song.id === currentId}
              playing={song.id === currentId && playing}
              playlistId={playlistId}
              deletable={deletable}
              selectable={selectable}
              selected={selectable && selection.has(song.id)}
              anySelected={anySelected}
              toggle={toggle}
              play={play}
              entrance={firstDraw.current ? Math.min(index, lastStagger) : 0}
              top={start - offset}
            />
          );
        })}
      </ul>
    </div>
  );
}
