import { Play } from "lucide-react";
import { memo, useState, type MouseEvent } from "react";
import { cn } from "../components/cn";
import { Equalizer } from "../components/Equalizer";
import { stagger } from "../components/stagger";
import { formatDuration } from "../store/format";
import { isDownloaded, useAppStore } from "../store/appStore";
import type { Song } from "../store/records";
import { DownloadStateButton } from "./DownloadStateButton";
import { RowCheckbox } from "./RowCheckbox";
import { TrackMenu } from "./TrackMenu";

export interface TrackRowProps {
  /** Position in the list, from 0. */
  position: number;
  /** Total number of rows, for assistive technology. */
  rowCount: number;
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
  play: (position: number) => void;
  /** Entrance stagger position; kept from the row's first draw. */
  entrance: number;
  /** Where the virtual list places the row, in pixels from its top. */
  top: number;
}

/** Whether a click should toggle the row: it landed in the row itself (a menu
 * opened from the row is elsewhere in the document) and not on a button. */
function togglesSelection(event: MouseEvent<HTMLElement>): boolean {
  const target = event.target as Element;
  return event.currentTarget.contains(target) && target.closest("button") === null;
}

/** One song of a track list. Rows take only values and callbacks that keep
 * their identity, so a change that concerns one row (a new current song, a
 * selection) draws that row again, not the whole list. */
export const TrackRow = memo(function TrackRow(props: TrackRowProps) {
  const { position, rowCount, columns, song, active, playing, playlistId, deletable, play, top } = props;
  const { selectable, selected, anySelected, toggle } = props;
  const downloaded = useAppStore((s) => isDownloaded(s, song.id));
  const [entrance] = useState(props.entrance);
  const playRow = () => play(position);
  const toggleRow = () => toggle(song.id);

  return (
    <li
      aria-posinset={position + 1}
      aria-setsize={rowCount}
      aria-current={active ? "true" : undefined}
      data-testid="track-row"
      style={{ ...stagger(entrance), position: "absolute", top, left: 0, width: "100%" }}
      onDoubleClick={(event) => event.currentTarget.contains(event.target as Node) && playRow()}
      onClick={(event) => selectable && anySelected && togglesSelection(event) && toggleRow()}
      className={cn(
        "rise group grid h-16 items-center gap-4 rounded-2xl px-4 text-sm transition-colors hover:bg-white/5",
        columns,
        active && "bg-white/6",
        selected && "bg-primary/8 hover:bg-primary/12",
      )}
    >
      {selectable && (
        <RowCheckbox
          checked={selected}
          onChange={toggleRow}
          label={`Select ${song.title}`}
          className={cn(
            "transition-opacity duration-300",
            anySelected ? "opacity-100" : "opacity-0 group-hover:opacity-100 focus-visible:opacity-100",
          )}
        />
      )}
      <div className="relative flex justify-end text-muted-foreground tabular-nums">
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
      <div className="flex min-w-0 items-center gap-3">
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
      <div className="text-right text-muted-foreground tabular-nums">{formatDuration(song.duration)}</div>
      <div className="flex items-center justify-end gap-2">
        <DownloadStateButton song={song} deletable={deletable} />
        <TrackMenu song={song} position={position} playlistId={playlistId} downloaded={downloaded} />
      </div>
    </li>
  );
});
