import { useDraggable, useDroppable } from "@dnd-kit/core";
import { Play } from "lucide-react";
import { memo, useState, type MouseEvent } from "react";
import { cn } from "../components/cn";
import { Equalizer } from "../components/Equalizer";
import { stagger } from "../components/stagger";
import { formatDuration } from "../store/format";
import { isDownloaded, useAppStore } from "../store/appStore";
import type { Song } from "../store/records";
import type { DragSubject } from "./dragging";
import { DownloadStateButton } from "./DownloadStateButton";
import { RowCheckbox } from "./RowCheckbox";
import { TrackMenu } from "./TrackMenu";

export interface TrackRowProps {
  /** Position in the list, from 0. */
  position: number;
  columns: string;
  song: Song;
  active: boolean;
  /** Whether the active row's song plays; false for the other rows. */
  playing: boolean;
  playlistId?: string;
  deletable: boolean;
  /** Whether the list offers selection; the rest of it is unused if not. */
  selectable: boolean;
  selected: boolean;
  anySelected: boolean;
  toggle: (id: string) => void;
  /** A click on the row itself, not on a button in it. */
  clickRow: (position: number, event: MouseEvent<HTMLElement>) => void;
  play: (position: number) => void;
  /** The row's element id, for the list's focus. */
  elementId: string;
  /** Whether the list's keyboard focus is on this row. */
  focused: boolean;
  /** The list the row belongs to, for dragging. */
  listId: string;
  /** Whether rows can be dropped on this one to reorder the list. */
  reorderable: boolean;
  /** What dragging this row carries: it, or the whole selection. */
  dragSubject: (position: number) => DragSubject;
  /** A stable key of the row within its list. */
  rowKey: string;
  /** Entrance stagger position; kept from the row's first draw. */
  entrance: number;
  /** Where the virtual list places the row, in pixels from its top. */
  top: number;
}

/** Whether a click is the row's own: it landed in the row itself (a menu
 * opened from the row is elsewhere in the document) and not on a button. */
function isRowClick(event: MouseEvent<HTMLElement>): boolean {
  const target = event.target as Element;
  return event.currentTarget.contains(target) && target.closest("button") === null;
}

/** One song of a track list. Rows take only values and callbacks that keep
 * their identity, so a change that concerns one row (a new current song, a
 * selection) draws that row again, not the whole list. */
export const TrackRow = memo(function TrackRow(props: TrackRowProps) {
  const { position, columns, song, active, playing, playlistId, deletable, play, top } = props;
  const { selectable, selected, anySelected, toggle, clickRow, elementId, focused, listId, reorderable } = props;
  const { dragSubject, rowKey } = props;
  const downloaded = useAppStore((s) => isDownloaded(s, song.id));
  const [entrance] = useState(props.entrance);
  const playRow = () => play(position);
  const toggleRow = () => toggle(song.id);
  const dragId = `${listId}/${rowKey}`;
  const drag = useDraggable({ id: dragId, data: { subject: () => dragSubject(position) } });
  const drop = useDroppable({ id: dragId, data: { kind: "row", listId, position }, disabled: !reorderable });

  return (
    <li
      ref={(element) => {
        drag.setNodeRef(element);
        drop.setNodeRef(element);
      }}
      id={elementId}
      role="row"
      aria-selected={selectable ? selected : undefined}
      aria-rowindex={position + 1}
      aria-current={active ? "true" : undefined}
      data-testid="track-row"
      data-focused={focused || undefined}
      style={{ ...stagger(entrance), position: "absolute", top, left: 0, width: "100%" }}
      {...drag.listeners}
      onDoubleClick={(event) => event.currentTarget.contains(event.target as Node) && playRow()}
      onClick={(event) => isRowClick(event) && clickRow(position, event)}
      className={cn(
        "rise group grid h-16 cursor-default items-center gap-4 rounded-2xl px-4 text-sm transition-colors hover:bg-white/5",
        columns,
        active && "bg-white/6",
        selected && "bg-primary/8 hover:bg-primary/12",
        // The ring shows while the list has the keyboard's focus, not after a click.
        focused && "ring-primary/70 ring-inset in-focus-visible:ring-2",
        drag.isDragging && "opacity-50",
      )}
    >
      {selectable && (
        <div role="gridcell" className="flex">
          <RowCheckbox
            checked={selected}
            onChange={toggleRow}
            label={`Select ${song.title}`}
            className={cn(
              "transition-opacity duration-300",
              anySelected ? "opacity-100" : "opacity-0 group-hover:opacity-100 focus-visible:opacity-100",
            )}
          />
        </div>
      )}
      <div role="gridcell" className="relative flex justify-end text-muted-foreground tabular-nums">
        <button
          type="button"
          aria-label="Play"
          onClick={playRow}
          className="peer absolute inset-y-0 right-0 my-auto grid size-6 place-items-center text-white opacity-0 group-hover:opacity-100 focus-visible:opacity-100"
        >
          <Play aria-hidden className="size-4 fill-current" />
        </button>
        <span className="group-hover:opacity-0 peer-focus-visible:opacity-0">
          {active ? <Equalizer paused={!playing} /> : position + 1}
        </span>
      </div>
      <div role="gridcell" className="flex min-w-0 items-center gap-3">
        <img
          src={song.image}
          alt=""
          draggable={false}
          loading="lazy"
          className="size-11 shrink-0 rounded-xl bg-muted object-cover ring-1 ring-white/6"
        />
        <div className="min-w-0">
          <div className={cn("truncate font-medium", active && "text-primary")}>{song.title}</div>
          <div className="truncate text-muted-foreground">{song.artist}</div>
        </div>
      </div>
      <div role="gridcell" className="text-right text-muted-foreground tabular-nums">
        {formatDuration(song.duration)}
      </div>
      <div role="gridcell" className="flex items-center justify-end gap-2">
        <DownloadStateButton song={song} deletable={deletable} />
        <TrackMenu song={song} position={position} playlistId={playlistId} downloaded={downloaded} />
      </div>
    </li>
  );
});
