import { X } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { appStore, useAppStore, type DownloadUnderWay } from "../store/appStore";
import { ProgressRing } from "../tracks/ProgressRing";

function OnTheWayRow({ song, percent }: DownloadUnderWay) {
  return (
    <li className="group flex h-14 items-center gap-4 rounded-2xl px-4 text-sm hover:bg-white/5">
      <ProgressRing percent={percent} className="size-5 shrink-0" />
      <img
        src={song.image}
        alt=""
        draggable={false}
        loading="lazy"
        className="size-9 shrink-0 rounded-lg bg-muted object-cover"
      />
      <div className="min-w-0 flex-1">
        <div className="truncate font-medium">{song.title}</div>
        <div className="truncate text-muted-foreground">{song.artist}</div>
      </div>
      <span className="w-12 text-right text-muted-foreground tabular-nums" data-testid="download-percent">
        {percent}%
      </span>
      <button
        type="button"
        aria-label={`Cancel download of ${song.title}`}
        title="Cancel download"
        onClick={() => void appStore.getState().cancelDownload(song.id)}
        className="grid size-8 place-items-center rounded-full text-muted-foreground opacity-0 transition group-hover:opacity-100 hover:bg-white/10 hover:text-white focus-visible:opacity-100"
      >
        <X aria-hidden className="size-4" />
      </button>
    </li>
  );
}

/** The songs on their way to disk, with how far each has come and a way to
 * stop it. Absent while nothing downloads. */
export function DownloadsOnTheWay() {
  const underWay = useAppStore(useShallow((s) => [...s.downloadsUnderWay.values()]));
  if (underWay.length === 0) return null;
  return (
    <section aria-label="On the way" className="px-8 pb-6">
      <h2 className="eyebrow mb-2 px-4">On the way · {underWay.length}</h2>
      <ul>
        {underWay.map((entry) => (
          <OnTheWayRow key={entry.song.id} {...entry} />
        ))}
      </ul>
    </section>
  );
}
