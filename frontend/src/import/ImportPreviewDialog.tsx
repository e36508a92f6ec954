import { Import } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { Checkbox } from "../components/Checkbox";
import { cn } from "../components/cn";
import { DialogDescription, DialogFrame, DialogTitle, dialogSurface } from "../components/Dialog";
import { PillButton } from "../components/PillButton";
import { SecondaryButton } from "../components/SecondaryButton";
import { appStore, useAppStore, useDownloadedSongs, type PlayMode } from "../store/appStore";
import { DiskUsage } from "../store/backend";
import { formatCount } from "../store/format";
import type { ImportedPlaylist } from "../store/records";
import { importPlaylists } from "./importPlaylists";
import { formatEstimate, formatPlaytime, previewTotals, sizeTooltip } from "./previewTotals";
import { StatTile } from "./StatTile";

const grouped = (n: number) => n.toLocaleString();

const modeSentence: Record<PlayMode, string> = {
  download: "Songs are matched on YouTube, then downloaded in parallel into your library.",
  stream: "Songs are matched on YouTube and streamed when you play them. Nothing is downloaded.",
};

export function previewDescription(unique: number, total: number, mode: PlayMode): string {
  const shared =
    total !== unique ? `${grouped(total - unique)} appear in more than one playlist and download once. ` : "";
  return shared + modeSentence[mode];
}

export const importLabel = (count: number) => `Import ${count} ${count === 1 ? "playlist" : "playlists"}`;

/** What the library takes on disk, asked again for every new choice of
 * files; 0 until the answer comes and when it fails. */
function useLibraryBytes(pending: ImportedPlaylist[] | null): number {
  const [answer, setAnswer] = useState({ of: pending, bytes: 0 });
  useEffect(() => {
    if (!pending) return;
    let current = true;
    DiskUsage().then(
      (bytes) => current && setAnswer({ of: pending, bytes }),
      () => {},
    );
    return () => {
      current = false;
    };
  }, [pending]);
  return answer.of === pending ? answer.bytes : 0;
}

const noneLeftOut: ReadonlySet<number> = new Set();

/** Positions of the playlists the user unticked; a new choice of files
 * starts with none, already in the render that shows it. */
function useLeftOut(pending: ImportedPlaylist[] | null): [ReadonlySet<number>, (position: number) => void] {
  const [state, setState] = useState({ of: pending, positions: noneLeftOut });
  const positions = state.of === pending ? state.positions : noneLeftOut;
  const toggle = (position: number) => {
    const next = new Set(positions);
    if (!next.delete(position)) next.add(position);
    setState({ of: pending, positions: next });
  };
  return [positions, toggle];
}

function PlaylistRow({
  playlist,
  chosen,
  onToggle,
}: {
  playlist: ImportedPlaylist;
  chosen: boolean;
  onToggle: () => void;
}) {
  return (
    <label className="flex h-11 cursor-pointer items-center gap-3 rounded-xl px-3 text-sm transition hover:bg-white/5">
      <Checkbox checked={chosen} onChange={onToggle} />
      <span className={cn("min-w-0 flex-1 truncate", !chosen && "text-muted-foreground line-through")}>
        {playlist.name}
      </span>
      <span className="text-xs text-muted-foreground tabular-nums">{formatCount(playlist.tracks.length)}</span>
    </label>
  );
}

const closePreview = () => appStore.getState().closeImportOffer();

/** Shows what the chosen files hold, with totals and estimates, and lets the
 * user leave playlists out before importing. Open while files are pending.
 * Its contents are drawn only while it is shown: a closed dialog costs the
 * page's start nothing (formatting the first number sets up the locale's
 * number format, tens of milliseconds). */
export function ImportPreviewDialog() {
  const pending = useAppStore((s) => s.pendingImport);
  // Keeps the words on screen while the dialog animates out, as the
  // confirmation does: the files' totals, not those of no files.
  const shown = useRef<ImportedPlaylist[] | null>(null);
  if (pending) shown.current = pending;
  return (
    <DialogFrame open={pending !== null} onClose={closePreview} className={`${dialogSurface} sm:max-w-xl`}>
      <ImportPreview pending={shown.current} />
    </DialogFrame>
  );
}

function ImportPreview({ pending }: { pending: ImportedPlaylist[] | null }) {
  const mode = useAppStore((s) => s.mode);
  const librarySongs = useDownloadedSongs();
  const libraryBytes = useLibraryBytes(pending);
  const [leftOut, toggle] = useLeftOut(pending);

  const chosen = useMemo(() => (pending ?? []).filter((_, i) => !leftOut.has(i)), [pending, leftOut]);
  const totals = useMemo(() => previewTotals(chosen, librarySongs, libraryBytes), [chosen, librarySongs, libraryBytes]);

  const start = () => {
    closePreview();
    void importPlaylists(chosen);
  };

  return (
    <>
      <div className="grid gap-2 text-left">
        <p className="eyebrow">Import from Spotify</p>
        <DialogTitle className="font-serif text-4xl leading-tight font-normal italic">
          {grouped(totals.unique)} tracks, ready to go
        </DialogTitle>
        <DialogDescription className="text-sm text-muted-foreground">
          {previewDescription(totals.unique, totals.total, mode)}
        </DialogDescription>
      </div>
      <div className="grid grid-cols-3 gap-2">
        <StatTile label="Tracks" value={grouped(totals.unique)} />
        <StatTile label="Playtime" value={formatPlaytime(totals.seconds)} />
        <StatTile
          label="Est. size"
          value={formatEstimate(totals.estimatedBytes)}
          tooltip={sizeTooltip(totals.measured)}
        />
      </div>
      <div role="group" aria-label="Playlists to import" className="-mx-3 max-h-64 overflow-y-auto">
        {(pending ?? []).map((playlist, position) => (
          <PlaylistRow
            key={position}
            playlist={playlist}
            chosen={!leftOut.has(position)}
            onToggle={() => toggle(position)}
          />
        ))}
      </div>
      <div className="flex justify-end gap-2">
        <SecondaryButton onClick={closePreview}>Cancel</SecondaryButton>
        <PillButton
          icon={Import}
          label={importLabel(chosen.length)}
          disabled={chosen.length === 0}
          onClick={start}
          className="disabled:opacity-40"
        />
      </div>
    </>
  );
}
