import { CircleX, Ellipsis, ListEnd, ListMusic, ListStart, Plus, Trash2 } from "lucide-react";
import {
  Menu,
  MenuContent,
  MenuItem,
  MenuSeparator,
  MenuSub,
  MenuSubContent,
  MenuSubTrigger,
  MenuTrigger,
} from "../components/Menu";
import { requestForSong } from "../import/importReview";
import { openVersionPicker } from "../import/versionPicker";
import { appStore, isDownloading, useAppStore } from "../store/appStore";
import type { Song } from "../store/records";
import { deleteFromDisk } from "./deleteFromDisk";
import { nextPlaylistName } from "./playlistName";

function addToNewPlaylist(song: Song) {
  const { playlists, createPlaylist, addToPlaylist } = appStore.getState();
  addToPlaylist(createPlaylist(nextPlaylistName(playlists.length)), song);
}

/** Opens the version dialog for the song at its place in the playlist. */
function findAnotherVersion(playlistId: string, song: Song, position: number) {
  const playlist = appStore.getState().playlists.find((p) => p.id === playlistId);
  if (playlist) openVersionPicker(requestForSong(playlist, song, position));
}

interface TrackMenuProps {
  song: Song;
  /** The row's place in its list. */
  position: number;
  playlistId?: string;
  downloaded: boolean;
}

/** A row's own actions: add to playlists, find another version of a
 * playlist's song, remove it from the playlist, delete the download. */
export function TrackMenu({ song, position, playlistId, downloaded }: TrackMenuProps) {
  const playlists = useAppStore((s) => s.playlists);
  const downloading = useAppStore((s) => isDownloading(s, song.id));
  const { addToPlaylist, removeFromPlaylist, playNext, addToQueue } = appStore.getState();

  return (
    <Menu modal={false}>
      <MenuTrigger
        aria-label="More options"
        className="grid size-7 place-items-center rounded-full text-muted-foreground opacity-0 transition group-hover:opacity-100 hover:text-white focus-visible:opacity-100 data-[state=open]:opacity-100"
      >
        <Ellipsis aria-hidden className="size-5" />
      </MenuTrigger>
      <MenuContent align="end" className="w-56">
        <MenuItem onSelect={() => playNext([song])}>
          <ListStart aria-hidden />
          Play next
        </MenuItem>
        <MenuItem onSelect={() => addToQueue([song])}>
          <ListEnd aria-hidden />
          Add to queue
        </MenuItem>
        <MenuSeparator />
        <MenuSub>
          <MenuSubTrigger>
            <Plus aria-hidden />
            Add to playlist
          </MenuSubTrigger>
          <MenuSubContent className="max-h-72">
            <MenuItem onSelect={() => addToNewPlaylist(song)}>New playlist</MenuItem>
            {playlists.length > 0 && <MenuSeparator />}
            {playlists.map((playlist) => (
              <MenuItem key={playlist.id} onSelect={() => addToPlaylist(playlist.id, song)}>
                <span className="truncate">{playlist.name}</span>
              </MenuItem>
            ))}
          </MenuSubContent>
        </MenuSub>
        {playlistId !== undefined && (
          <MenuItem onSelect={() => findAnotherVersion(playlistId, song, position)}>
            <ListMusic aria-hidden />
            Find another version
          </MenuItem>
        )}
        {playlistId !== undefined && (
          <MenuItem onSelect={() => removeFromPlaylist(playlistId, song.id)}>
            <Trash2 aria-hidden />
            Remove from this playlist
          </MenuItem>
        )}
        {downloading && (
          <MenuItem onSelect={() => void appStore.getState().cancelDownload(song.id)}>
            <CircleX aria-hidden />
            Cancel download
          </MenuItem>
        )}
        {downloaded && (
          <MenuItem destructive onSelect={() => deleteFromDisk([song])}>
            <Trash2 aria-hidden />
            Delete from disk
          </MenuItem>
        )}
      </MenuContent>
    </Menu>
  );
}
