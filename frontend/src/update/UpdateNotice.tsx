import { RefreshCw } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { cn } from "../components/cn";
import { appStore } from "../store/appStore";
import { Restart, Update, UpdateServer, Version } from "../store/backend";
import type { VersionInfo } from "../store/records";
import { openURL } from "../store/shell";
import { checkOutcome, manualDownloadTooltip, updateLabel, updateOffered, type UpdatePhase } from "./updatePhases";

const notify = (text: string) => appStore.getState().notify(text);

/** The running version and a check button, or, once the server offers
 * another version, one button through download, restart and, when either
 * fails, the manual download page. */
export function UpdateNotice() {
  const [info, setInfo] = useState<VersionInfo>({ current: "", latest: "" });
  const [checking, setChecking] = useState(false);
  const [outcome, showOutcome] = useBriefText();

  const check = useCallback(
    async (asked: boolean) => {
      setChecking(true);
      try {
        const answer = await Version();
        setInfo(answer);
        // A check the person asked for says what it found, also when that is
        // nothing new; the one at start says nothing.
        if (asked && !updateOffered(answer.current, answer.latest)) showOutcome(checkOutcome(answer.latest));
      } catch {
        // Leaves the last answer as it is.
      } finally {
        setChecking(false);
      }
    },
    [showOutcome],
  );
  useEffect(() => void check(false), [check]);

  if (info.current === "") return null;
  if (updateOffered(info.current, info.latest)) return <UpdateButton latest={info.latest} />;
  return (
    <div className="flex items-center justify-between px-3 pt-2 text-xs text-muted-foreground/70">
      <span role="status" className="min-w-0 truncate">
        {outcome ?? `Version ${info.current}`}
      </span>
      <button
        type="button"
        aria-label="Check for updates"
        title="Check for updates"
        disabled={checking}
        onClick={() => void check(true)}
        className="grid size-6 place-items-center rounded-full transition hover:text-white disabled:pointer-events-none"
      >
        <RefreshCw aria-hidden className={cn("size-3", checking && "animate-spin")} />
      </button>
    </div>
  );
}

/** How long the outcome of a check shows in place of the version. */
export const checkOutcomeShownFor = 4000;

/** A text that shows for a few seconds, then gives way again. */
function useBriefText(): [string | null, (text: string) => void] {
  const [text, setText] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const show = useCallback((shown: string) => {
    clearTimeout(timer.current);
    setText(shown);
    timer.current = setTimeout(() => setText(null), checkOutcomeShownFor);
  }, []);
  return [text, show];
}

/** The address of the manual download page, asked when it is needed, and
 * asked again on the press when that first call failed. */
function useUpdateServer(wanted: boolean): [string, () => Promise<string>] {
  const [server, setServer] = useState("");
  const ask = async () => {
    const address = await UpdateServer();
    setServer(address);
    return address;
  };
  useEffect(() => {
    if (wanted && server === "") ask().catch(() => {});
  }, [wanted, server]);
  return [server, async () => server || ask()];
}

function UpdateButton({ latest }: { latest: string }) {
  const [phase, setPhase] = useState<UpdatePhase>("available");
  const [server, serverAddress] = useUpdateServer(phase === "failed");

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
    } else if (phase === "failed") {
      try {
        await openURL(await serverAddress());
      } catch (reason) {
        notify(`Couldn't open the download page: ${String(reason)}`);
      }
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
