import { CircleAlert, CircleCheck, Download, LoaderCircle, Trash2 } from "lucide-react";
import type { ReactNode } from "react";
import { cn } from "../components/cn";
import { appStore, downloadError, useAppStore, useDownloadState } from "../store/appStore";
import type { Song } from "../store/records";
import { deleteFromDisk } from "./deleteFromDisk";

function IconButton({ label, tooltip, onClick, className, children }: {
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

/** Where a row's song stands: downloading, on disk, failed, or not yet
 * downloaded, each with what a click on it does. */
export function DownloadStateButton({ song, deletable }: { song: Song; deletable: boolean }) {
  const state = useDownloadState(song.id);
  const error = useAppStore((s) => downloadError(s, song.id));

  switch (state) {
    case "downloading":
      return (
        <span role="img" aria-label="Downloading" className="grid size-7 place-items-center">
          <LoaderCircle aria-hidden className="size-4 animate-spin text-muted-foreground" />
        </span>
      );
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
