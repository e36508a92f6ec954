import { ArrowDownToLine, ArrowRight, Ellipsis, Pencil, Trash2 } from "lucide-react";
import { useRef, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { CoverMosaic } from "../components/CoverMosaic";
import { Menu, MenuContent, MenuItem, MenuTrigger } from "../components/Menu";
import { PillButton } from "../components/PillButton";
import { PlayButton } from "../components/PlayButton";
import { stagger } from "../components/stagger";
import { Slot, useFrameSlots } from "../frame/slots";
import { appStore, importProgress, isDownloaded, useAppStore, type Playlist } from "../store/appStore";
import { TrackList } from "../tracks/TrackList";
import { HeaderIconButton } from "./HeaderIconButton";
import { hueOf } from "./hue";
import { PlaylistHeader } from "./PlaylistHeader";
import { playlistSubtitle } from "./playlistSubtitle";

function askToDelete(playlist: Playlist) {
  const { ask, deletePlaylist } = appStore.getState();
  ask({
    title: `Delete "${playlist.name}"?`,
    body: "The playlist will be gone for good. Downloaded songs stay on disk.",
    action: "Delete",
    run: () => deletePlaylist(playlist.id),
  });
}

function PlaylistOptions({ playlist, startRenaming }: { playlist: Playlist; startRenaming: () => void }) {
  // The name field takes the focus that a closing menu would give back to
  // its button, which would end the editing at once.
  const renameChosen = useRef(false);
  const keepFocusForField = (event: Event) => {
    if (renameChosen.current) event.preventDefault();
    renameChosen.current = false;
  };
  return (
    <Menu modal={false}>
      <MenuTrigger asChild>
        <HeaderIconButton aria-label="Playlist options">
          <Ellipsis aria-hidden />
        </HeaderIconButton>
      </MenuTrigger>
      <MenuContent align="start" onCloseAutoFocus={keepFocusForField}>
        <MenuItem
          onSelect={() => {
            renameChosen.current = true;
            startRenaming();
          }}
        >
          <Pencil aria-hidden />
          Rename
        </MenuItem>
        <MenuItem destructive onSelect={() => askToDelete(playlist)}>
          <Trash2 aria-hidden />
          Delete playlist
        </MenuItem>
      </MenuContent>
    </Menu>
  );
}

function EmptyPlaylist() {
  return (
    <div
      style={stagger(2)}
      className="rise mx-10 mt-2 rounded-[1.75rem] border border-dashed border-white/10 px-10 py-14"
    >
      <p className="font-serif text-4xl tracking-tight">Nothing here yet.</p>
      <p className="mt-2 mb-8 text-muted-foreground">Search for songs, then use ⋯ → Add to playlist.</p>
      <PillButton
        label="Find songs"
        icon={ArrowRight}
        onClick={() => appStore.getState().setView({ kind: "search" })}
      />
    </div>
  );
}

/** One playlist: its header with play, download-all and options, and its songs. */
export function PlaylistView({ id }: { id: string }) {
  const playlist = useAppStore((s) => s.playlists.find((p) => p.id === id));
  const importing = useAppStore((s) => importProgress(s, id));
  // The songs not yet on disk; compared item by item so the view is drawn
  // again only when that list really changes.
  const missing = useAppStore(useShallow((s) => playlist?.songs.filter((song) => !isDownloaded(s, song.id)) ?? []));
  const [renaming, setRenaming] = useState(false);
  const { playlistImport } = useFrameSlots();
  if (!playlist) return null;
  const { songs } = playlist;

  return (
    <div>
      <PlaylistHeader
        hue={hueOf(playlist.id)}
        cover={
          <CoverMosaic
            images={songs.map((song) => song.image)}
            className="size-52 rounded-[calc(2rem-0.375rem)] short:size-36"
          />
        }
        label="Playlist"
        title={playlist.name}
        rename={{
          editing: renaming,
          setEditing: setRenaming,
          rename: (name) => appStore.getState().renamePlaylist(playlist.id, name),
        }}
        subtitle={playlistSubtitle(songs, importing)}
        actions={
          <>
            {songs.length > 0 && (
              <PlayButton onClick={() => appStore.getState().playQueue([...songs], 0, playlist.name)} />
            )}
            {missing.length > 0 && (
              <HeaderIconButton
                aria-label="Download playlist"
                title={`Download ${missing.length} songs`}
                onClick={() => appStore.getState().downloadAll(missing)}
              >
                <ArrowDownToLine aria-hidden />
              </HeaderIconButton>
            )}
            <PlaylistOptions playlist={playlist} startRenaming={() => setRenaming(true)} />
          </>
        }
      />
      {songs.length > 0 || importing ? (
        <TrackList songs={songs} playlistId={playlist.id} label={playlist.name} />
      ) : (
        <EmptyPlaylist />
      )}
      <Slot component={playlistImport} playlistId={playlist.id} />
    </div>
  );
}
