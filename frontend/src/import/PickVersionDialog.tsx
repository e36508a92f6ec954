import { Check, Play, Search } from "lucide-react";
import { useEffect, useState } from "react";
import { cn } from "../components/cn";
import { SecondaryButton } from "../components/SecondaryButton";
import { DialogDescription, DialogFrame, DialogTitle, dialogSurface } from "../components/Dialog";
import { appStore } from "../store/appStore";
import { formatDuration } from "../store/format";
import type { ScoredCandidate, Track, TrackCandidates } from "../store/records";
import { chooseVersion, type VersionRequest } from "./importReview";
import { scoreReasons } from "./matchDoubts";
import { versionsOf } from "./matchTrack";
import { searchForTrack } from "./searchForTrack";
import { closeVersionPicker, useVersionRequest } from "./versionPicker";

type Answer =
  { kind: "waiting" } | { kind: "failed"; message: string } | { kind: "found"; candidates: TrackCandidates };

/** The candidates of the request's track, asked for when it changes. */
function useCandidates(request: VersionRequest | null): Answer {
  const [answer, setAnswer] = useState<Answer>({ kind: "waiting" });
  const track = request?.track;
  useEffect(() => {
    if (!track) return;
    let current = true;
    setAnswer({ kind: "waiting" });
    versionsOf(track).then(
      (candidates) => current && setAnswer({ kind: "found", candidates }),
      (reason: unknown) => current && setAnswer({ kind: "failed", message: String(reason) }),
    );
    return () => {
      current = false;
    };
  }, [track]);
  return answer;
}

/** Best first; the search's order among equal scores. */
const byScore = (candidates: readonly ScoredCandidate[]) =>
  candidates
    .map((candidate, position) => ({ candidate, position }))
    .sort((a, b) => a.candidate.score - b.candidate.score);

interface CandidateRowProps {
  candidate: ScoredCandidate;
  track: Track;
  picked: boolean;
  current: boolean;
  onUse: () => void;
}

function CandidateRow({ candidate, track, picked, current, onUse }: CandidateRowProps) {
  const { song } = candidate;
  const reasons = [...scoreReasons(candidate, track), `score ${candidate.score}`].join(" · ");
  return (
    <li className="flex items-center gap-3 rounded-2xl px-3 py-2.5 transition hover:bg-white/4">
      <img src={song.image} alt="" className="size-12 shrink-0 rounded-xl bg-white/5 object-cover" />
      <span className="min-w-0 flex-1">
        <span className="flex items-center gap-2">
          <span className="truncate text-sm">{song.title}</span>
          {picked && (
            <span className="eyebrow shrink-0 rounded-full bg-white/6 px-2 py-0.5 text-white/70 ring-1 ring-white/10">
              Best match
            </span>
          )}
        </span>
        <span className="block truncate text-xs text-muted-foreground">
          {song.artist} · {formatDuration(song.duration)}
          {track.duration > 0 && ` (export ${formatDuration(track.duration)})`}
        </span>
        <span className="block truncate text-xs text-white/50">{reasons}</span>
      </span>
      <button
        type="button"
        aria-label={`Preview ${song.title}`}
        onClick={() => appStore.getState().playQueue([song], 0)}
        className="grid size-9 shrink-0 place-items-center rounded-full bg-white/5 text-white/70 ring-1 ring-white/10 transition hover:bg-white/10 hover:text-white"
      >
        <Play aria-hidden className="size-4" />
      </button>
      <button
        type="button"
        aria-label={current ? `${song.title} is in the playlist` : `Use this: ${song.title}`}
        disabled={current}
        onClick={onUse}
        className={cn(
          "flex h-9 shrink-0 items-center gap-1.5 rounded-full px-4 text-xs font-medium transition",
          current ? "text-muted-foreground" : "bg-foreground text-background hover:bg-white",
        )}
      >
        {current && <Check aria-hidden className="size-3.5" />}
        {current ? "In playlist" : "Use this"}
      </button>
    </li>
  );
}

function Candidates({ request, answer }: { request: VersionRequest; answer: Answer }) {
  if (answer.kind === "waiting") return <p className="px-3 py-6 text-sm text-muted-foreground">Searching…</p>;
  if (answer.kind === "failed") {
    return (
      <p role="alert" className="px-3 py-6 text-sm text-destructive">
        Couldn't search: {answer.message}
      </p>
    );
  }
  const { candidates, chosen } = answer.candidates;
  if (candidates.length === 0)
    return <p className="px-3 py-6 text-sm text-muted-foreground">The search found nothing.</p>;
  const use = (candidate: ScoredCandidate) => {
    chooseVersion(request, candidate.song);
    closeVersionPicker();
  };
  return (
    <ul aria-label="Versions" className="-mx-3 grid max-h-[min(26rem,55vh)] gap-0.5 overflow-y-auto">
      {byScore(candidates).map(({ candidate, position }) => (
        <CandidateRow
          key={position}
          candidate={candidate}
          track={request.track}
          picked={position === chosen}
          current={candidate.song.id === request.replacing?.song.id}
          onUse={() => use(candidate)}
        />
      ))}
    </ul>
  );
}

/** Lists the versions the search offers for a track, why each scored as it
 * did, lets each be heard in the player and puts the chosen one in the
 * playlist. */
export function PickVersionDialog() {
  const request = useVersionRequest();
  const answer = useCandidates(request);
  const searchInstead = (track: Track) => {
    closeVersionPicker();
    void searchForTrack(track);
  };
  return (
    <DialogFrame open={request !== null} onClose={closeVersionPicker} className={`${dialogSurface} sm:max-w-2xl`}>
      {request && (
        <>
          <div className="grid gap-2 text-left">
            <p className="eyebrow">{request.replacing ? "Pick another version" : "Pick a version"}</p>
            <DialogTitle className="truncate font-serif text-4xl leading-tight font-normal italic">
              {request.track.title}
            </DialogTitle>
            <DialogDescription className="text-sm text-muted-foreground">
              {request.track.artist} ·{" "}
              {request.track.duration > 0 ? `${formatDuration(request.track.duration)} long` : "no length known"}
            </DialogDescription>
          </div>
          <Candidates request={request} answer={answer} />
          <div className="flex justify-between gap-2">
            <button
              type="button"
              onClick={() => searchInstead(request.track)}
              className="flex items-center gap-1.5 rounded-full px-3 text-sm text-muted-foreground underline-offset-4 transition hover:text-white hover:underline"
            >
              <Search aria-hidden className="size-4" />
              Search instead…
            </button>
            <SecondaryButton onClick={closeVersionPicker}>Close</SecondaryButton>
          </div>
        </>
      )}
    </DialogFrame>
  );
}
