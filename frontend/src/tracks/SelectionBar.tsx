import { Trash2, X } from "lucide-react";
import type { ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";
import { cn } from "../components/cn";
import { appStore, isDownloaded, useAppStore } from "../store/appStore";
import type { Song } from "../store/records";
import { deleteFromDisk } from "./deleteFromDisk";
import { removalNote, selectionLabel } from "./selection";

function BarButton({ onClick, className, children }: { onClick: () => void; className?: string; children: ReactNode }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className={cn(
        "inline-flex h-9 items-center gap-2 rounded-full px-4 text-sm transition duration-300 ease-spring hover:bg-white/10 active:scale-[0.97]",
        className,
      )}
    >
      {children}
    </button>
  );
}

function askToRemove(playlistId: string, songs: readonly Song[], downloaded: number, clear: () => void) {
  const { ask, removeFromPlaylist } = appStore.getState();
  ask({
    title: `Remove ${selectionLabel(songs)} from this playlist?`,
    body: removalNote(songs.length, downloaded),
    action: "Remove",
    run: () => {
      for (const song of songs) removeFromPlaylist(playlistId, song.id);
      clear();
    },
  });
}

interface SelectionBarProps {
  selected: readonly Song[];
  playlistId?: string;
  clear: () => void;
}

/** Actions on every selected row, pinned near the top while the list scrolls. */
export function SelectionBar({ selected, playlistId, clear }: SelectionBarProps) {
  const downloaded = useAppStore(useShallow((s) => selected.filter((song) => isDownloaded(s, song.id))));
  return (
    <div
      role="toolbar"
      aria-label="Selection"
      className="sticky top-4 z-10 mb-2 flex h-12 items-center gap-2 rounded-full bg-[#1c1916]/85 pr-1.5 pl-5 shadow-[0_20px_40px_-12px_#000000b3] ring-1 ring-white/10 backdrop-blur-[24px] animate-in fade-in slide-in-from-top-2 duration-300"
    >
      <span className="flex-1 text-sm font-medium tabular-nums">{selected.length} selected</span>
      {playlistId !== undefined && (
        <BarButton onClick={() => askToRemove(playlistId, selected, downloaded.length, clear)}>Remove from playlist</BarButton>
      )}
      {downloaded.length > 0 && (
        <BarButton onClick={() => deleteFromDisk(downloaded, clear)} className="text-destructive hover:bg-destructive/15">
          <Trash2 aria-hidden className="size-4" />
          Delete from disk
        </BarButton>
      )}
      <button
        type="button"
        aria-label="Clear selection"
        onClick={clear}
        className="grid size-9 place-items-center rounded-full text-muted-foreground transition hover:bg-white/10 hover:text-white"
      >
        <X aria-hidden className="size-4" />
      </button>
    </div>
  );
}
