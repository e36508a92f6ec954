import {
  DndContext,
  DragOverlay,
  PointerSensor,
  pointerWithin,
  useSensor,
  useSensors,
  type Announcements,
  type DragEndEvent,
  type DragStartEvent,
} from "@dnd-kit/core";
import { ListMusic, Music } from "lucide-react";
import { useState, type ReactNode } from "react";
import { appStore } from "../store/appStore";
import { formatCount } from "../store/format";
import { addSongsWithNotice } from "./addSongs";
import { dropPosition, type DragSubject, type DropTarget } from "./dragging";

/** Draggables carry their subject as a function, asked when the drag starts. */
const subjectOf = (data: unknown) => (data as { subject?: () => DragSubject } | undefined)?.subject?.();
const targetOf = (data: unknown) => data as DropTarget | undefined;

function land(subject: DragSubject, target: DropTarget) {
  const store = appStore.getState();
  if (subject.kind === "songs" && target.kind === "playlist")
    return addSongsWithNotice(target.playlistId, subject.songs);
  if (subject.kind === "songs" && target.kind === "row" && target.listId === subject.listId) {
    // Dropped on one of the moving rows: nothing moves.
    if (subject.positions.includes(target.position)) return;
    const to = dropPosition(subject.positions, subject.positions[0]!, target.position);
    store.movePlaylistSongs(subject.listId, subject.positions, to);
    return;
  }
  if (subject.kind === "playlist" && target.kind === "playlist" && target.position !== subject.position) {
    store.movePlaylists([subject.position], dropPosition([subject.position], subject.position, target.position));
  }
}

function describe(subject: DragSubject | undefined): string {
  if (!subject) return "";
  if (subject.kind === "playlist") return "the playlist";
  return subject.songs.length === 1 ? `"${subject.songs[0]!.title}"` : formatCount(subject.songs.length);
}

/** What screen readers hear while something is dragged. */
const announcements: Announcements = {
  onDragStart: ({ active }) => `Picked up ${describe(subjectOf(active.data.current))}.`,
  onDragOver: ({ active, over }) =>
    over ? `${describe(subjectOf(active.data.current))} is over ${String(over.id)}.` : "Not over a place to drop.",
  onDragEnd: ({ active, over }) =>
    over ? `Dropped ${describe(subjectOf(active.data.current))}.` : "Put back where it was.",
  onDragCancel: () => "Dragging was cancelled; nothing moved.",
};

function DragBadge({ subject }: { subject: DragSubject }) {
  const Icon = subject.kind === "playlist" ? ListMusic : Music;
  const text =
    subject.kind === "playlist"
      ? (appStore.getState().playlists[subject.position]?.name ?? "Playlist")
      : subject.songs.length === 1
        ? subject.songs[0]!.title
        : formatCount(subject.songs.length);
  return (
    <div className="inline-flex max-w-72 items-center gap-2 rounded-full bg-[#1c1916]/95 px-4 py-2 text-sm font-medium shadow-[0_20px_40px_-12px_#000000b3] ring-1 ring-primary/50">
      <Icon aria-hidden className="size-4 shrink-0 text-primary" />
      <span className="truncate">{text}</span>
    </div>
  );
}

/** Dragging across the window: songs from any track list onto a playlist
 * in the sidebar, rows of a playlist within it, playlists within the
 * sidebar. A drag starts after the pointer has moved a few pixels, so clicks
 * and double-clicks on rows stay what they were; the keyboard moves rows
 * with Alt and the arrows instead (see the lists). */
export function LibraryDragAndDrop({ children }: { children: ReactNode }) {
  const [subject, setSubject] = useState<DragSubject>();
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 6 } }));
  const onDragStart = ({ active }: DragStartEvent) => setSubject(subjectOf(active.data.current));
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    setSubject(undefined);
    const dragged = subjectOf(active.data.current);
    const target = targetOf(over?.data.current);
    if (dragged && target) land(dragged, target);
  };
  return (
    <DndContext
      sensors={sensors}
      collisionDetection={pointerWithin}
      onDragStart={onDragStart}
      onDragEnd={onDragEnd}
      onDragCancel={() => setSubject(undefined)}
      accessibility={{ announcements }}
    >
      {children}
      <DragOverlay dropAnimation={null}>{subject && <DragBadge subject={subject} />}</DragOverlay>
    </DndContext>
  );
}
