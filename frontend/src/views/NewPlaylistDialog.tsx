import { useState, type FormEvent } from "react";
import { DialogDescription, DialogFrame, DialogTitle, dialogSurface } from "../components/Dialog";
import { PillButton } from "../components/PillButton";
import { cn } from "../components/cn";
import type { DialogSlotProps } from "../components/Dialog";
import { appStore, useAppStore } from "../store/appStore";
import { nextPlaylistName } from "../tracks/playlistName";

/** Names and creates a playlist, then shows it. The typed name outlives a
 * closed dialog; only creating clears it. */
export function NewPlaylistDialog({ open, onOpenChange }: DialogSlotProps) {
  const playlistCount = useAppStore((s) => s.playlists.length);
  const [name, setName] = useState("");
  const fallbackName = nextPlaylistName(playlistCount);

  const create = (event: FormEvent) => {
    event.preventDefault();
    const { createPlaylist, setView } = appStore.getState();
    const id = createPlaylist(name.trim() || fallbackName);
    setView({ kind: "playlist", id });
    setName("");
    onOpenChange(false);
  };

  return (
    <DialogFrame open={open} onClose={() => onOpenChange(false)} className={dialogSurface}>
      <form onSubmit={create} className="grid gap-6">
        <div className="grid gap-2 text-left">
          <DialogDescription className="eyebrow">New playlist</DialogDescription>
          <DialogTitle className="font-serif text-4xl font-normal italic">Name it something good</DialogTitle>
        </div>
        <input
          autoFocus
          aria-label="Playlist name"
          value={name}
          onChange={(event) => setName(event.target.value)}
          placeholder={fallbackName}
          className={cn(
            "h-12 rounded-2xl border border-white/10 bg-white/4 px-4 text-base text-white outline-none",
            "placeholder:text-muted-foreground focus:border-primary focus:ring-3 focus:ring-primary/40",
          )}
        />
        <div className="flex justify-end">
          <PillButton type="submit" label="Create" />
        </div>
      </form>
    </DialogFrame>
  );
}
