import { useVirtualizer } from "@tanstack/react-virtual";
import { GripVertical, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent } from "react";
import { useShallow } from "zustand/react/shallow";
import { Equalizer } from "../components/Equalizer";
import { cn } from "../components/cn";
import { appStore, useAppStore } from "../store/appStore";
import { formatDuration } from "../store/format";
import { upNextCount } from "./rules";
import { movedPosition, upNextRows, type UpNextRow } from "./upNextRows";

/** What a dragged entry carries: its position in the queue. */
const dragType = "text/x-mervo-position";
const entryHeight = 64;
const headingHeight = 44;

type Entry = Extract<UpNextRow, { kind: "entry" }>;

function Heading({ row }: { row: Extract<UpNextRow, { kind: "heading" }> }) {
  return (
    <div className="flex h-full items-end justify-between pb-2 pl-2">
      <h3 className="eyebrow truncate text-white/50">{row.text}</h3>
      {row.part === "queued" && (
        <button
          type="button"
          onClick={() => appStore.getState().clearQueued()}
          className="rounded-full px-3 py-1 text-xs text-white/60 transition no-drag hover:bg-white/10 hover:text-white"
        >
          Clear queue
        </button>
      )}
    </div>
  );
}

interface EntryProps {
  row: Entry;
  playing: boolean;
  onKeyDown: (event: KeyboardEvent, row: Entry) => void;
  onDrop: (from: number, to: number) => void;
}

function UpNextEntry({ row, playing, onKeyDown, onDrop }: EntryProps) {
  const { song, position, part } = row;
  const current = part === "current";
  const movable = part === "queued" || part === "list";
  return (
    <div
      className="group flex h-full items-center"
      draggable={movable}
      onDragStart={(event: DragEvent) => event.dataTransfer.setData(dragType, String(position))}
      onDragOver={(event) => movable && event.preventDefault()}
      onDrop={(event) => {
        event.preventDefault();
        const from = Number(event.dataTransfer.getData(dragType) || Number.NaN);
        if (!Number.isNaN(from)) onDrop(from, position);
      }}
    >
      <button
        type="button"
        data-position={position}
        aria-current={current || undefined}
        aria-keyshortcuts={movable ? "Alt+ArrowUp Alt+ArrowDown" : undefined}
        onClick={() => appStore.getState().jumpTo(position)}
        onKeyDown={(event) => onKeyDown(event, row)}
        className={cn(
          "flex min-w-0 flex-1 items-center gap-4 rounded-2xl p-2 text-left transition no-drag hover:bg-white/7",
          current && "bg-white/10",
          part === "played" && "opacity-40",
        )}
      >
        <img src={song.image} alt="" className="size-12 shrink-0 rounded-xl object-cover" />
        <span className="min-w-0 flex-1">
          <span className={cn("block truncate font-medium", current && "text-primary")}>{song.title}</span>
          <span className="block truncate text-sm text-white/50">{song.artist}</span>
        </span>
        {current ? (
          <Equalizer paused={!playing} />
        ) : (
          <span className="text-sm text-white/40 tabular-nums">{formatDuration(song.duration)}</span>
        )}
      </button>
      {movable && (
        <>
          <GripVertical
            aria-hidden
            className="size-4 shrink-0 cursor-grab text-white/30 opacity-0 no-drag group-hover:opacity-100"
          />
          <button
            type="button"
            aria-label={`Remove ${song.title} from Up next`}
            onClick={() => appStore.getState().removeFromQueue(position)}
            className="grid size-8 shrink-0 place-items-center rounded-full text-white/50 opacity-0 transition no-drag group-hover:opacity-100 hover:bg-white/10 hover:text-white focus-visible:opacity-100"
          >
            <X aria-hidden className="size-4" />
          </button>
        </>
      )}
    </div>
  );
}

/** What plays next: the played songs, the current one, the songs a person
 * queued and the rest of the list. Only the rows in view are drawn, so a
 * queue of ten thousand songs costs what a short one does. */
export function UpNext() {
  const order = useAppStore(
    useShallow((s) => ({ queue: s.queue, index: s.index, origins: s.origins, sourceName: s.sourceName })),
  );
  const playing = useAppStore((s) => s.playing);
  const rows = useMemo(() => upNextRows(order), [order]);
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: (i) => (rows[i]?.kind === "heading" ? headingHeight : entryHeight),
    overscan: 6,
  });

  // The current song is in view when the list opens.
  const [openedAt] = useState(() => rows.findIndex((row) => row.kind === "entry" && row.part === "current"));
  useEffect(() => {
    if (openedAt > 0) virtualizer.scrollToIndex(openedAt, { align: "start" });
  }, [openedAt, virtualizer]);

  // An entry moved with the keys keeps the focus at its new place.
  const [focusAt, setFocusAt] = useState<number>();
  useEffect(() => {
    if (focusAt === undefined) return;
    const at = rows.findIndex((row) => row.kind === "entry" && row.position === focusAt);
    if (at >= 0) virtualizer.scrollToIndex(at);
    requestAnimationFrame(() => scroller.current?.querySelector<HTMLElement>(`[data-position="${focusAt}"]`)?.focus());
    setFocusAt(undefined);
  }, [focusAt, rows, virtualizer]);

  const move = (from: number, to: number) => appStore.getState().moveInQueue(from, to);
  const onKeyDown = (event: KeyboardEvent, row: Entry) => {
    if (!event.altKey || (event.key !== "ArrowUp" && event.key !== "ArrowDown")) return;
    const to = movedPosition(rows, row.position, event.key === "ArrowUp" ? -1 : 1);
    event.preventDefault();
    if (to === undefined) return;
    move(row.position, to);
    setFocusAt(to);
  };

  return (
    <section aria-label="Up next" className="flex min-h-0 flex-col">
      <h2 className="eyebrow mb-4 text-white/50">Up next · {upNextCount(order)}</h2>
      <div
        ref={scroller}
        data-testid="up-next-scroller"
        className="min-h-0 overflow-y-auto [mask-image:linear-gradient(to_bottom,black_85%,transparent)] pr-3 no-drag"
      >
        <ol className="relative" style={{ height: virtualizer.getTotalSize() }}>
          {virtualizer.getVirtualItems().map((item) => {
            const row = rows[item.index]!;
            return (
              <li
                key={row.kind === "heading" ? row.part : `${row.position}:${row.song.id}`}
                className="absolute inset-x-0 top-0"
                style={{ height: item.size, transform: `translateY(${item.start}px)` }}
              >
                {row.kind === "heading" ? (
                  <Heading row={row} />
                ) : (
                  <UpNextEntry row={row} playing={playing} onKeyDown={onKeyDown} onDrop={move} />
                )}
              </li>
            );
          })}
        </ol>
      </div>
    </section>
  );
}
