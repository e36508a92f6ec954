import { Check, ListMusic } from "lucide-react";
import { useAppStore } from "../store/appStore";
import { doubtfulInPlaylist, keepMatch } from "./importReview";
import { doubtText } from "./matchDoubts";
import { ReviewButton, ReviewRow, ReviewSection } from "./ReviewSection";
import { openVersionPicker } from "./versionPicker";

/** The songs of an imported playlist whose match is in doubt, with the
 * reason in words, folded away under the list. Each can be kept as it is or
 * exchanged for another version. */
export function CheckMatchesSection({ playlistId }: { playlistId: string }) {
  const playlist = useAppStore((s) => s.playlists.find((p) => p.id === playlistId));
  const listed = playlist ? doubtfulInPlaylist(playlist) : [];
  if (listed.length === 0) return null;
  return (
    <ReviewSection label="Check matches" count={listed.length}>
      {listed.map(({ entry, occurrence }) => {
        const name = `${entry.track.artist} – ${entry.track.title}`;
        return (
          <ReviewRow
            key={`${entry.song.id}:${occurrence}`}
            title={entry.track.title}
            artist={entry.track.artist}
            detail={
              <span className="max-w-[40%] truncate text-xs text-primary/80">
                {entry.doubts.map(doubtText).join(" · ")}
              </span>
            }
          >
            <ReviewButton icon={Check} aria-label={`Keep ${name}`} onClick={() => keepMatch(playlistId, entry)}>
              Keep
            </ReviewButton>
            <ReviewButton
              icon={ListMusic}
              aria-label={`Pick another version of ${name}`}
              onClick={() =>
                openVersionPicker({
                  playlistId,
                  track: entry.track,
                  replacing: { song: entry.song, occurrence },
                  doubtful: entry,
                })
              }
            >
              Pick another version
            </ReviewButton>
          </ReviewRow>
        );
      })}
    </ReviewSection>
  );
}
