import { ArrowDownToLine } from "lucide-react";
import { useEffect, useState } from "react";
import { PlayButton } from "../components/PlayButton";
import * as backend from "../store/backend";
import { appStore, useDownloadedSongs } from "../store/appStore";
import { formatCount, formatSize } from "../store/format";
import { TrackList } from "../tracks/TrackList";
import { DownloadsOnTheWay } from "./DownloadsOnTheWay";
import { downloadsHue } from "./hue";
import { PlaylistHeader } from "./PlaylistHeader";

function DownloadsCover() {
  return (
    <div className="grid size-52 place-items-center rounded-[calc(2rem-0.375rem)] bg-linear-to-br from-[#f2b36b] via-[#c4703a] to-[#3a1a0e] shadow-[inset_0_1px_0_#ffffff40] short:size-36">
      <ArrowDownToLine aria-hidden className="size-16 text-[#1a1208]" />
    </div>
  );
}

/** Bytes on disk, asked again whenever the number of downloads changes. */
function useDiskUsage(count: number): number {
  const [bytes, setBytes] = useState(0);
  useEffect(() => {
    let current = true;
    backend
      .DiskUsage()
      .then((answer) => current && setBytes(answer))
      .catch(() => {
        // Keeps the last figure; the next change asks again.
      });
    return () => {
      current = false;
    };
  }, [count]);
  return bytes;
}

/** Every downloaded song, with the space they take. */
export function DownloadsView() {
  const songs = useDownloadedSongs();
  const bytes = useDiskUsage(songs.length);

  return (
    <div>
      <PlaylistHeader
        hue={downloadsHue}
        cover={<DownloadsCover />}
        label="Library"
        title="Downloads"
        subtitle={`${formatCount(songs.length)} · ${formatSize(bytes)} on disk`}
        actions={
          songs.length > 0 && <PlayButton onClick={() => appStore.getState().playQueue(songs, 0, "Downloads")} />
        }
      />
      <DownloadsOnTheWay />
      {songs.length > 0 ? (
        <TrackList songs={songs} deletable label="Downloads" />
      ) : (
        <p className="px-10 font-serif text-3xl text-white/60">Songs you download or play will gather here.</p>
      )}
    </div>
  );
}
