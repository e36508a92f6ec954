import { useDndContext, useDraggable, useDroppable } from "@dnd-kit/core";
import { memo, type KeyboardEvent } from "react";
import { cn } from "../components/cn";
import { CoverMosaic } from "../components/CoverMosaic";
import type { ImportProgress } from "../store/appStore";
import { formatCount } from "../store/format";
import type { Playlist } from "../store/library";
import type { DragSubject } from "../tracks/dragging";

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
  /** Where the entry stands in the list, from 0. */
  position: number;
  /** Moves the entry by one place, from the keyboard (Alt and an arrow). */
  onMove: (position: number, by: -1 | 1) => void;
  progress: ImportProgress | undefined;
  active: boolean;
  onOpen: (playlistId: string) => void;
}

/** How a drag over this entry shows: songs light it up, to be added to it;
 * another playlist draws a line where it would go. */
function useDropHint(playlistId: string, position: number, isOver: boolean) {
  const { active } = useDndContext();
  if (!isOver || !active) return undefined;
  const subject = (active.data.current as { subject?: () => DragSubject } | undefined)?.subject?.();
  if (subject?.kind === "songs") return "add";
  if (subject?.kind !== "playlist" || subject.playlistId === playlistId) return undefined;
  return subject.position < position ? "below" : "above";
}

/** One playlist in the sidebar, a place to drop songs on and an entry to
 * drag elsewhere in the list. A library can hold hundreds: an entry draws
 * again only when its own playlist, progress, place or highlight changes. */
export const PlaylistEntry = memo(function PlaylistEntry(props: PlaylistEntryProps) {
  const { playlist, position, onMove, progress, active, onOpen } = props;
  const subject = (): DragSubject => ({ kind: "playlist", playlistId: playlist.id, position });
  const drag = useDraggable({ id: `playlist/${playlist.id}`, data: { subject } });
  const drop = useDroppable({
    id: `playlist/${playlist.id}`,
    data: { kind: "playlist", playlistId: playlist.id, position },
  });
  const hint = useDropHint(playlist.id, position, drop.isOver);
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (!event.altKey || (event.key !== "ArrowUp" && event.key !== "ArrowDown")) return;
    event.preventDefault();
    onMove(position, event.key === "ArrowUp" ? -1 : 1);
  };
  return (
    <button
      ref={(element) => {
        drag.setNodeRef(element);
        drop.setNodeRef(element);
      }}
      type="button"
      {...drag.listeners}
      onClick={() => onOpen(playlist.id)}
      onKeyDown={onKeyDown}
      aria-current={active ? "page" : undefined}
      aria-keyshortcuts="Alt+ArrowUp Alt+ArrowDown"
      data-drop={hint}
      className={cn(
        "relative flex w-full items-center gap-3 rounded-2xl p-2 text-left transition",
        active ? "bg-white/7" : "hover:bg-white/5",
        hint === "add" && "bg-primary/15 ring-2 ring-primary",
        drag.isDragging && "opacity-50",
      )}
    >
      {(hint === "above" || hint === "below") && (
        <span
          aria-hidden
          className={cn(
            "absolute inset-x-2 h-0.5 rounded-full bg-primary",
            hint === "above" ? "-top-px" : "-bottom-px",
          )}
        />
      )}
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
