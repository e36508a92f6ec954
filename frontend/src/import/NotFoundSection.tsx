import { ListMusic, Search } from "lucide-react";
import { useState } from "react";
import { useAppStore } from "../store/appStore";
import { formatDuration } from "../store/format";
import type { NotFoundTrack } from "../store/library";
import { ReviewButton, ReviewRow, ReviewSection } from "./ReviewSection";
import { searchForTrack } from "./searchForTrack";
import { openVersionPicker } from "./versionPicker";

function SearchButton({ track }: { track: NotFoundTrack }) {
  const [searching, setSearching] = useState(false);
  const search = async () => {
    setSearching(true);
    await searchForTrack(track);
    setSearching(false);
  };
  return (
    <ReviewButton
      icon={Search}
      busy={searching}
      aria-label={`Search for ${track.artist} – ${track.title}`}
      disabled={searching}
      onClick={() => void search()}
    >
      {searching ? "Searching…" : "Search"}
    </ReviewButton>
  );
}

/** The tracks of an imported playlist that found no song, folded away
 * under the list; for each one a version can be picked, which goes where the
 * export had the track, or it can be searched for by hand. */
export function NotFoundSection({ playlistId }: { playlistId: string }) {
  const tracks = useAppStore((s) => s.playlists.find((p) => p.id === playlistId)?.notFound);
  if (!tracks || tracks.length === 0) return null;
  return (
    <ReviewSection label="Not found" count={tracks.length}>
      {tracks.map((track, position) => (
        <ReviewRow
          key={position}
          title={track.title}
          artist={track.artist}
          detail={<span className="text-xs text-muted-foreground tabular-nums">{formatDuration(track.duration)}</span>}
        >
          <ReviewButton
            icon={ListMusic}
            aria-label={`Pick a version of ${track.artist} – ${track.title}`}
            onClick={() => openVersionPicker({ playlistId, track, notFound: track })}
          >
            Pick a version
          </ReviewButton>
          <SearchButton track={track} />
        </ReviewRow>
      ))}
    </ReviewSection>
  );
}
