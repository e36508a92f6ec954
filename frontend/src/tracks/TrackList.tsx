import { useDndContext } from "@dnd-kit/core";
import { useVirtualizer } from "@tanstack/react-virtual";
import { Clock3 } from "lucide-react";
import {
  useCallback,
  useEffect,
  useId,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent,
} from "react";
import { cn } from "../components/cn";
import { appStore, useAppStore } from "../store/appStore";
import type { Song } from "../store/records";
import { columnsOf } from "./columns";
import { RowCheckbox } from "./RowCheckbox";
import { rowKeys } from "./rowKeys";
import { remInPixels } from "../components/remInPixels";
import { queueFor } from "../store/playOrder";
import { useOffsetInScroller } from "./scrollParent";
import { deleteFromDisk } from "./deleteFromDisk";
import type { DragSubject, DropTarget, SongsDrag } from "./dragging";
import { listKeyAction, type ListKeyAction } from "./listKeys";
import {
  allSelected,
  clickedSelection,
  extendedSelection,
  selectedSongs,
  toggleAll,
  toggleOne,
  type ListSelection,
} from "./selection";
import { askToRemove, SelectionBar } from "./SelectionBar";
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

const noSelection: ListSelection = { selected: new Set() };
/** Rows after the twelfth enter together with it. */
const lastStagger = 12;
/** Rows drawn beyond the visible ones, so a quick scroll finds them ready. */
const overscan = 6;

function currentSongId({ queue, index }: { queue: Song[]; index: number }): string | undefined {
  return index >= 0 && index < queue.length ? queue[index]!.id : undefined;
}

function HeaderRow({
  columns,
  selectable,
  checked,
  onToggleAll,
}: {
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

/** Where rows dragged within this list would land: a line above or below
 * the row under the pointer, in pixels from the list's top. */
function useDropLine(listId: string, rowHeight: number): number | undefined {
  const { active, over } = useDndContext();
  const target = over?.data.current as DropTarget | undefined;
  if (!active || target?.kind !== "row" || target.listId !== listId) return undefined;
  const subject = (active.data.current as { subject?: () => DragSubject } | undefined)?.subject?.();
  if (subject?.kind !== "songs" || subject.positions.includes(target.position)) return undefined;
  const below = subject.positions[0]! < target.position;
  return (target.position + (below ? 1 : 0)) * rowHeight;
}

/** Songs as rows: play, download, menus, and, in playlists and downloads,
 * selection with actions on all selected rows, as a desktop list has it
 * (Shift and Ctrl with clicks and keys). The list is one stop for Tab; the
 * arrows move a focus ring from row to row. A playlist's rows move by
 * dragging and with Alt and the arrows. Only the rows in view are drawn, so
 * lists of thousands stay quick, also while dragging. */
export function TrackList({ songs, playlistId, deletable = false, upNext, label = "Songs" }: TrackListProps) {
  const selectable = deletable || playlistId !== undefined;
  const reorderable = playlistId !== undefined;
  const columns = columnsOf(selectable);
  const domId = useId();
  const listId = playlistId ?? domId;
  const [{ selected: selection }, setListSelection] = useState<ListSelection>(noSelection);
  const [focus, setFocus] = useState(-1);
  const [announcement, setAnnouncement] = useState("");
  const currentId = useAppStore(currentSongId);
  const playing = useAppStore((s) => s.playing);
  const keys = useMemo(() => rowKeys(songs), [songs]);
  // Songs that left the list stop counting as selected.
  const selected = useMemo(() => selectedSongs(songs, selection), [songs, selection]);
  const anySelected = selected.length > 0;
  const clear = useCallback(() => setListSelection(noSelection), []);
  const setSelection = (selected: ReadonlySet<string>) => setListSelection((current) => ({ ...current, selected }));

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
  const elementIdOf = (position: number) => `${domId}-row-${position}`;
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
      // Played from search, the rest of the queue is the downloads.
      appStore.getState().playQueue(queue, index, upNext ? "Downloads" : label);
    },
    [songs, upNext, label],
  );
  const toggle = useCallback(
    (id: string) => setListSelection((current) => ({ ...current, selected: toggleOne(current.selected, id) })),
    [],
  );
  const clickRow = useCallback(
    (position: number, event: MouseEvent<HTMLElement>) => {
      setFocus(position);
      if (!selectable) return;
      const modifiers = { range: event.shiftKey, toggle: event.ctrlKey || event.metaKey };
      setListSelection((current) => clickedSelection(songs, current, position, modifiers));
    },
    [songs, selectable],
  );

  // Read by a drag when it starts, so kept current without redrawing rows.
  const latest = useRef({ songs, selection });
  latest.current = { songs, selection };
  const dragSubject = useCallback(
    (position: number): SongsDrag => {
      const { songs: rowsNow, selection: selectedIds } = latest.current;
      const positions = selectedIds.has(rowsNow[position]!.id)
        ? rowsNow.flatMap((song, at) => (selectedIds.has(song.id) ? [at] : []))
        : [position];
      return { kind: "songs", songs: positions.map((at) => rowsNow[at]!), listId, positions };
    },
    [listId],
  );
  const dropLine = useDropLine(listId, rowHeight);

  /** The songs a key acts on: the selection, or else the focused row. */
  const actedOn = (): Song[] => (selected.length > 0 ? selected : focus >= 0 && songs[focus] ? [songs[focus]] : []);

  const moveFocus = (to: number, extend: boolean) => {
    setFocus(to);
    virtualizer.scrollToIndex(to);
    if (extend && selectable) setListSelection((current) => extendedSelection(songs, current, Math.max(focus, 0), to));
    else setListSelection((current) => ({ ...current, anchor: to }));
  };

  const moveRows = (by: -1 | 1) => {
    if (!reorderable || focus < 0) return;
    const focusedSelected = selection.has(songs[focus]!.id);
    const positions = focusedSelected ? dragSubject(focus).positions : [focus];
    const first = positions[0]!;
    const to = first + by;
    if (to < 0 || to + positions.length > songs.length) return;
    appStore.getState().movePlaylistSongs(playlistId, positions, to);
    const newFocus = to + positions.indexOf(focus);
    setFocus(newFocus);
    virtualizer.scrollToIndex(newFocus);
    const what = positions.length === 1 ? `"${songs[focus]!.title}"` : `${positions.length} songs`;
    setAnnouncement(`Moved ${what} to position ${to + 1} of ${songs.length}.`);
  };

  const removeActedOn = () => {
    const songsActedOn = actedOn();
    if (songsActedOn.length === 0) return;
    if (playlistId !== undefined) askToRemove(playlistId, songsActedOn, clear);
    else if (deletable) deleteFromDisk(songsActedOn, clear);
  };

  const run = (action: ListKeyAction) => {
    switch (action.kind) {
      case "focus":
        return moveFocus(action.to, action.extend);
      case "move":
        return moveRows(action.by);
      case "play":
        return play(focus);
      case "selectAll":
        if (selectable) setSelection(new Set(songs.map((song) => song.id)));
        return;
      case "remove":
        return removeActedOn();
    }
  };

  const onKeyDown = (event: ReactKeyboardEvent<HTMLUListElement>) => {
    // Keys pressed on a button or a field inside a row are theirs.
    if (event.target !== event.currentTarget) return;
    const action = listKeyAction(event, focus, songs.length);
    if (!action) return;
    event.preventDefault();
    event.stopPropagation();
    run(action);
  };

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
      <ul
        ref={rowsRef}
        role="grid"
        aria-label={label}
        aria-multiselectable={selectable || undefined}
        aria-rowcount={songs.length}
        aria-activedescendant={focus >= 0 && focus < songs.length ? elementIdOf(focus) : undefined}
        tabIndex={0}
        onKeyDown={onKeyDown}
        onFocus={(event) => event.target === event.currentTarget && focus < 0 && songs.length > 0 && setFocus(0)}
        className="relative rounded-2xl outline-none"
        style={{ height: virtualizer.getTotalSize() }}
      >
        {rows.map(({ index, key, start }) => {
          const song = songs[index]!;
          return (
            <TrackRow
              key={key}
              position={index}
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
              clickRow={clickRow}
              play={play}
              elementId={elementIdOf(index)}
              focused={index === focus}
              listId={listId}
              reorderable={reorderable}
              dragSubject={dragSubject}
              rowKey={String(key)}
              entrance={firstDraw.current ? Math.min(index, lastStagger) : 0}
              top={start - offset}
            />
          );
        })}
        {dropLine !== undefined && (
          <div
            aria-hidden
            data-testid="drop-line"
            className="pointer-events-none absolute inset-x-4 z-10 h-0.5 -translate-y-1/2 rounded-full bg-primary shadow-[0_0_8px_var(--color-primary)]"
            style={{ top: dropLine }}
          />
        )}
      </ul>
      <div aria-live="polite" className="sr-only">
        {announcement}
      </div>
    </div>
  );
}
