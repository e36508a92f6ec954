import { useVirtualizer } from "@tanstack/react-virtual";
import { useCallback, useMemo, useRef, useState, type ReactNode } from "react";
import { appStore, importProgress, type AppState, type View } from "../store/appStore";
import type { Playlist } from "../store/library";
import { remInPixels } from "../components/remInPixels";
import { PlaylistEntry } from "./PlaylistEntry";

/** One entry (a 2.5rem cover in 0.5rem padding) and the gap below it. */
const entryHeightRem = 3.5 + 0.125;
/** Entries drawn beyond the visible ones: a quick scroll finds them ready,
 * and Tab always has a next entry to move to. */
const overscan = 3;

interface PlaylistListProps {
  playlists: readonly Playlist[];
  importing: AppState["importing"];
  isCurrent: (view: View) => boolean;
  onOpen: (playlistId: string) => void;
  /** What the list shows when there are no playlists. */
  empty: ReactNode;
}

/** The sidebar's playlists, in a list that takes the remaining height and
 * scrolls. Only the entries in view are drawn, so a library
 * of hundreds boots as quickly as one of a few; each entry says where it
 * stands in the whole list for assistive technology. */
export function PlaylistList({ playlists, importing, isCurrent, onOpen, empty }: PlaylistListProps) {
  const scroller = useRef<HTMLElement>(null);
  const entryHeight = useMemo(() => remInPixels() * entryHeightRem, []);
  const virtualizer = useVirtualizer({
    count: playlists.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => entryHeight,
    getItemKey: (index) => playlists[index]?.id ?? index,
    overscan,
  });
  const [announcement, setAnnouncement] = useState("");
  const move = useCallback(
    (position: number, by: -1 | 1) => {
      const { playlists: now, movePlaylists } = appStore.getState();
      const to = position + by;
      if (to < 0 || to >= now.length) return;
      movePlaylists([position], to);
      virtualizer.scrollToIndex(to);
      setAnnouncement(`Moved "${now[position]!.name}" to position ${to + 1} of ${now.length}.`);
    },
    [virtualizer],
  );

  return (
    <nav ref={scroller} aria-label="Playlists" className="-mx-1 min-h-0 flex-1 overflow-y-auto px-1">
      {playlists.length === 0 ? (
        empty
      ) : (
        <ul className="relative" style={{ height: virtualizer.getTotalSize() }}>
          {virtualizer.getVirtualItems().map(({ index, key, start }) => {
            const playlist = playlists[index]!;
            return (
              <li
                key={key}
                aria-setsize={playlists.length}
                aria-posinset={index + 1}
                className="absolute inset-x-0"
                style={{ top: start }}
              >
                <PlaylistEntry
                  playlist={playlist}
                  position={index}
                  onMove={move}
                  progress={importProgress({ importing }, playlist.id)}
                  active={isCurrent({ kind: "playlist", id: playlist.id })}
                  onOpen={onOpen}
                />
              </li>
            );
          })}
        </ul>
      )}
      <div aria-live="polite" className="sr-only">
        {announcement}
      </div>
    </nav>
  );
}
