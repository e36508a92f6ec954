import { Equalizer } from "../components/Equalizer";
import { cn } from "../components/cn";
import { appStore, useAppStore } from "../store/appStore";
import { formatDuration } from "../store/format";
import { upNextCount } from "./rules";

/** The whole queue, the current song marked; picking an entry plays from it. */
export function UpNext() {
  const queue = useAppStore((s) => s.queue);
  const index = useAppStore((s) => s.index);
  const playing = useAppStore((s) => s.playing);
  return (
    <section aria-label="Up next" className="flex min-h-0 flex-col">
      <h2 className="eyebrow mb-4 text-white/50">Up next · {upNextCount({ queue, index })}</h2>
      <ol className="min-h-0 overflow-y-auto pr-3 [mask-image:linear-gradient(to_bottom,black_85%,transparent)]">
        {queue.map((song, position) => {
          const current = position === index;
          return (
            <li key={`${position}:${song.id}`}>
              <button
                type="button"
                aria-current={current || undefined}
                onClick={() => appStore.getState().playQueue(queue, position)}
                className={cn(
                  "no-drag flex w-full items-center gap-4 rounded-2xl p-2 text-left transition hover:bg-white/7",
                  current && "bg-white/10",
                  position < index && "opacity-40",
                )}
              >
                <img src={song.image} alt="" className="size-12 shrink-0 rounded-xl object-cover" />
                <span className="min-w-0 flex-1">
                  <span className={cn("block truncate font-medium", current && "text-primary")}>{song.title}</span>
                  <span className="block truncate text-sm text-white/50">{song.artist}</span>
                </span>
                {current ? (
                  <Equalizer paused={!playing} />
                ) : (
                  <span className="text-sm text-white/40 tabular-nums">{formatDuration(song.duration)}</span>
                )}
              </button>
            </li>
          );
        })}
      </ol>
    </section>
  );
}
