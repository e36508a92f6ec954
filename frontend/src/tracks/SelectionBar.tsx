import { ArrowDownToLine, Play, Plus, Trash2, X } from "lucide-react";
import type { ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";
import { cn } from "../components/cn";
import { Menu, MenuContent, MenuItem, MenuSeparator, MenuTrigger } from "../components/Menu";
import { appStore, isDownloaded, isDownloading, useAppStore } from "../store/appStore";
import type { Song } from "../store/records";
import { deleteFromDisk } from "./deleteFromDisk";
import { addSongsToNewPlaylist, addSongsWithNotice } from "./addSongs";
import { removalNote, selectionLabel } from "./selection";

const barButtonClass =
  "inline-flex h-9 items-center gap-2 rounded-full px-4 text-sm transition duration-300 ease-spring hover:bg-white/10 active:scale-[0.97]";

function BarButton({ onClick, className, children }: { onClick: () => void; className?: string; children: ReactNode }) {
  return (
    <button type="button" onClick={onClick} className={cn(barButtonClass, className)}>
      {children}
    </button>
  );
}

function AddToPlaylistMenu({ songs }: { songs: readonly Song[] }) {
  const playlists = useAppStore((s) => s.playlists);
  return (
    <Menu modal={false}>
      <MenuTrigger className={barButtonClass}>
        <Plus aria-hidden className="size-4" />
        Add to playlist
      </MenuTrigger>
      <MenuContent align="end" className="max-h-72 w-56 overflow-y-auto">
        <MenuItem onSelect={() => addSongsToNewPlaylist(songs)}>New playlist…</MenuItem>
        {playlists.length > 0 && <MenuSeparator />}
        {playlists.map((playlist) => (
          <MenuItem key={playlist.id} onSelect={() => addSongsWithNotice(playlist.id, songs)}>
            <span className="truncate">{playlist.name}</span>
          </MenuItem>
        ))}
      </MenuContent>
    </Menu>
  );
}

/** Asks before the songs leave the playlist, then clears the selection. */
export function askToRemove(playlistId: string, songs: readonly Song[], clear: () => void) {
  const { ask, removeFromPlaylist } = appStore.getState();
  const downloaded = songs.filter((song) => isDownloaded(appStore.getState(), song.id)).length;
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
  const missing = useAppStore(
    useShallow((s) => selected.filter((song) => !isDownloaded(s, song.id) && !isDownloading(s, song.id))),
  );
  return (
    <div
      role="toolbar"
      aria-label="Selection"
      className="sticky top-4 z-10 mb-2 flex h-12 animate-in items-center gap-2 rounded-full bg-[#1c1916]/85 pr-1.5 pl-5 shadow-[0_20px_40px_-12px_#000000b3] ring-1 ring-white/10 backdrop-blur-[24px] duration-300 fade-in slide-in-from-top-2"
    >
      <span className="flex-1 text-sm font-medium tabular-nums">{selected.length} selected</span>
      <BarButton onClick={() => appStore.getState().playQueue([...selected], 0)}>
        <Play aria-hidden className="size-4 fill-current" />
        Play
      </BarButton>
      <AddToPlaylistMenu songs={selected} />
      {missing.length > 0 && (
        <BarButton onClick={() => appStore.getState().downloadAll(missing)}>
          <ArrowDownToLine aria-hidden className="size-4" />
          Download
        </BarButton>
      )}
      <BarButton onClick={() => appStore.getState().playNext([...selected])}>Play next</BarButton>
      <BarButton onClick={() => appStore.getState().addToQueue([...selected])}>Add to queue</BarButton>
      {playlistId !== undefined && (
        <BarButton onClick={() => askToRemove(playlistId, selected, clear)}>Remove from playlist</BarButton>
      )}
      {downloaded.length > 0 && (
        <BarButton
          onClick={() => deleteFromDisk(downloaded, clear)}
          className="text-destructive hover:bg-destructive/15"
        >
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
