import { CircleAlert, CircleCheck, Download, Trash2, X } from "lucide-react";
import type { ReactNode } from "react";
import { cn } from "../components/cn";
import { appStore, downloadError, downloadPercent, useAppStore, useDownloadState } from "../store/appStore";
import type { Song } from "../store/records";
import { deleteFromDisk } from "./deleteFromDisk";
import { ProgressRing } from "./ProgressRing";

function IconButton({
  label,
  tooltip,
  onClick,
  className,
  children,
}: {
  label: string;
  tooltip?: string;
  onClick: () => void;
  className?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={tooltip}
      onClick={onClick}
      className={cn("group/state grid size-7 place-items-center rounded-full transition", className)}
    >
      {children}
    </button>
  );
}

const download = (song: Song) => void appStore.getState().download(song);

/** How far the song's download is, with Cancel over it while the row is
 * hovered or the button has the keyboard's focus. */
function RunningDownload({ song }: { song: Song }) {
  const percent = useAppStore((s) => downloadPercent(s, song.id));
  return (
    <span className="group/running relative grid size-7 place-items-center">
      <span
        role="progressbar"
        aria-label="Downloading"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
        title={`Downloading · ${percent}%`}
        className="grid place-items-center"
      >
        <ProgressRing percent={percent} />
      </span>
      <button
        type="button"
        aria-label="Cancel download"
        title="Cancel download"
        onClick={() => void appStore.getState().cancelDownload(song.id)}
        className="absolute inset-0 grid place-items-center rounded-full bg-[#1c1916] text-muted-foreground opacity-0 transition group-hover/running:opacity-100 hover:text-white focus-visible:opacity-100"
      >
        <X aria-hidden className="size-4" />
      </button>
    </span>
  );
}

/** Where a row's song stands: downloading, on disk, failed, or not yet
 * downloaded, each with what a click on it does. */
export function DownloadStateButton({ song, deletable }: { song: Song; deletable: boolean }) {
  const state = useDownloadState(song.id);
  const error = useAppStore((s) => downloadError(s, song.id));

  switch (state) {
    case "downloading":
      return <RunningDownload song={song} />;
    case "downloaded":
      return deletable ? (
        <IconButton label="Delete song" tooltip="Delete from disk" onClick={() => deleteFromDisk([song])}>
          <CircleCheck aria-hidden className="size-4 text-primary group-hover/state:hidden" />
          <Trash2 aria-hidden className="hidden size-4 text-destructive group-hover/state:block" />
        </IconButton>
      ) : (
        <span role="img" aria-label="Downloaded" className="grid size-7 place-items-center">
          <CircleCheck aria-hidden className="size-4 text-primary" />
        </span>
      );
    case "failed":
      return (
        <IconButton label="Retry download" tooltip={error} onClick={() => download(song)}>
          <CircleAlert aria-hidden className="size-4 text-destructive" />
        </IconButton>
      );
    case "none":
      return (
        <IconButton
          label="Download"
          onClick={() => download(song)}
          className="text-muted-foreground opacity-0 group-hover:opacity-100 hover:text-white focus-visible:opacity-100"
        >
          <Download aria-hidden className="size-4" />
        </IconButton>
      );
  }
}
