import { RefreshCw } from "lucide-react";
import { useEffect, useState } from "react";
import { cn } from "../components/cn";
import { appStore } from "../store/appStore";
import { Restart, Update, UpdateServer, Version } from "../store/backend";
import type { VersionInfo } from "../store/records";
import { openURL } from "../store/shell";
import { manualDownloadTooltip, updateLabel, updateOffered, type UpdatePhase } from "./updatePhases";

const notify = (text: string) => appStore.getState().notify(text);

/** The running version and a check button, or, once the server offers
 * another version, one button through download, restart and, when either
 * fails, the manual download page. */
export function UpdateNotice() {
  const [info, setInfo] = useState<VersionInfo>({ current: "", latest: "" });
  const [checking, setChecking] = useState(false);

  const check = async () => {
    setChecking(true);
    try {
      setInfo(await Version());
    } catch {
      // Leaves the last answer as it is.
    } finally {
      setChecking(false);
    }
  };
  useEffect(() => void check(), []);

  if (info.current === "") return null;
  if (updateOffered(info.current, info.latest)) return <UpdateButton latest={info.latest} />;
  return (
    <div className="flex items-center justify-between px-3 pt-2 text-xs text-muted-foreground/70">
      <span>Version {info.current}</span>
      <button
        type="button"
        aria-label="Check for updates"
        title="Check for updates"
        disabled={checking}
        onClick={() => void check()}
        className="grid size-6 place-items-center rounded-full transition hover:text-white disabled:pointer-events-none"
      >
        <RefreshCw aria-hidden className={cn("size-3", checking && "animate-spin")} />
      </button>
    </div>
  );
}

/** The address of the manual download page, asked once when needed. */
function useUpdateServer(wanted: boolean): string {
  const [server, setServer] = useState("");
  useEffect(() => {
    if (!wanted || server !== "") return;
    UpdateServer().then(setServer, () => {});
  }, [wanted, server]);
  return server;
}

function UpdateButton({ latest }: { latest: string }) {
  const [phase, setPhase] = useState<UpdatePhase>("available");
  const server = useUpdateServer(phase === "failed");

  const press = async () => {
    if (phase === "available") {
      setPhase("downloading");
      try {
        await Update();
        setPhase("ready");
      } catch (reason) {
        notify(`Update failed: ${String(reason)}`);
        setPhase("failed");
      }
    } else if (phase === "ready") {
      try {
        await Restart();
      } catch (reason) {
        notify(`Restart failed: ${String(reason)}`);
        setPhase("failed");
      }
    } else if (phase === "failed" && server !== "") {
      await openURL(server);
    }
  };

  const downloading = phase === "downloading";
  return (
    <button
      type="button"
      disabled={downloading}
      title={phase === "failed" ? manualDownloadTooltip(server) : undefined}
      onClick={() => void press()}
      className={cn(
        "flex w-full items-center gap-2 px-3 pt-2 text-left text-xs text-primary transition hover:opacity-80",
        downloading && "animate-pulse",
      )}
    >
      <span aria-hidden className="size-1.5 shrink-0 rounded-full bg-primary" />
      <span className="min-w-0 truncate">{updateLabel(phase, latest)}</span>
    </button>
  );
}
