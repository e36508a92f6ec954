import { Check, CircleAlert, Copy } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Backdrop } from "../components/Backdrop";
import type { SetupScreenProps } from "../frame/slots";
import { InstallTools, ManualInstallCommand, MissingTools } from "../store/backend";
import { installLabels, installObject, installState, stillMissing } from "./setupWording";

const primaryButton =
  "h-11 rounded-full bg-white px-6 text-sm font-medium text-black transition hover:bg-white/90 disabled:opacity-60";

/** Shown in place of the main frame while a tool is missing: names the
 * tools and installs them with one click, or, where Mervo has no installer
 * it may run, shows the command that installs them and checks again once
 * the person has run it. "Skip" goes on without. */
export function SetupScreen({ missing: missingAtStart, done }: SetupScreenProps) {
  const [missing, setMissing] = useState(missingAtStart);
  // Undefined until the backend has said; "" where it installs the tools itself.
  const [command, setCommand] = useState<string>();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  useEffect(() => {
    // Without an answer the install is offered, whose failure says why.
    ManualInstallCommand().then(setCommand, () => setCommand(""));
  }, []);

  /** Runs the primary action, showing its failure in the alert line. */
  const attempt = async (action: () => Promise<void>) => {
    setBusy(true);
    setError("");
    try {
      await action();
    } catch (reason) {
      setError(String(reason));
    } finally {
      setBusy(false);
    }
  };

  const install = () =>
    attempt(async () => {
      await InstallTools();
      done();
    });

  const checkAgain = () =>
    attempt(async () => {
      const nowMissing = await MissingTools();
      if (nowMissing.length === 0) return done();
      setMissing(nowMissing);
      setCommand(await ManualInstallCommand());
      setError(stillMissing(nowMissing));
    });

  const manual = command !== undefined && command !== "";
  return (
    <div className="grain relative grid h-full place-items-center p-6 text-foreground drag-region">
      <Backdrop />
      <section
        aria-labelledby="setup-heading"
        className="relative grid w-full max-w-md gap-6 rounded-[1.75rem] bg-black/25 p-8 ring-1 ring-white/6 no-drag"
      >
        <h1 id="setup-heading" className="font-serif text-4xl leading-tight font-normal">
          One quick setup
        </h1>
        <p className="text-sm text-muted-foreground">
          Mervo uses <strong className="font-semibold text-white">{missing.join(" and ")}</strong> to find and play
          music.
          {command === "" && <> Install {installObject(missing)} now? This can take a few minutes.</>}
          {manual && <> Install {installObject(missing)} with this command in a terminal, then check again.</>}
        </p>
        {manual && <CommandLine command={command} />}
        {error !== "" && (
          <p role="alert" className="flex items-start gap-2 text-sm break-words text-destructive select-text">
            <CircleAlert aria-hidden className="mt-0.5 size-4 shrink-0" />
            <span className="min-w-0">{error}</span>
          </p>
        )}
        <div className="flex justify-end gap-2">
          <button
            type="button"
            onClick={done}
            disabled={busy}
            className="h-11 rounded-full px-5 text-sm text-muted-foreground transition hover:text-white disabled:opacity-50"
          >
            Skip
          </button>
          {command === "" && (
            <button type="button" onClick={() => void install()} disabled={busy} className={primaryButton}>
              {installLabels[installState(busy, error)]}
            </button>
          )}
          {manual && (
            <button type="button" onClick={() => void checkAgain()} disabled={busy} className={primaryButton}>
              {busy ? "Checking…" : "Check again"}
            </button>
          )}
        </div>
      </section>
    </div>
  );
}

/** How long "Copied" shows after a copy. */
const copiedShownFor = 2000;

/** The command, selectable, with a button that copies it. Where the page may
 * not write the clipboard, the button selects the command instead, ready
 * for the keyboard's copy. */
function CommandLine({ command }: { command: string }) {
  const [copied, setCopied] = useState(false);
  const text = useRef<HTMLElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(command);
      setCopied(true);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), copiedShownFor);
    } catch {
      if (text.current) window.getSelection()?.selectAllChildren(text.current);
    }
  };

  return (
    <div className="flex items-center gap-2 rounded-2xl bg-white/4 py-1.5 pr-1.5 pl-4 ring-1 ring-white/10">
      <code ref={text} className="min-w-0 flex-1 font-mono text-sm break-all text-white select-text">
        {command}
      </code>
      <button
        type="button"
        onClick={() => void copy()}
        aria-label={copied ? "Copied" : "Copy command"}
        title="Copy command"
        className="grid size-9 shrink-0 place-items-center rounded-full text-muted-foreground transition hover:bg-white/10 hover:text-white"
      >
        {copied ? <Check aria-hidden className="size-4 text-primary" /> : <Copy aria-hidden className="size-4" />}
      </button>
    </div>
  );
}
