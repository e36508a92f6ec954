import { CircleAlert } from "lucide-react";
import { useState } from "react";
import { Backdrop } from "../components/Backdrop";
import type { SetupScreenProps } from "../frame/slots";
import { InstallTools } from "../store/backend";
import { installLabels, installObject, installState } from "./setupWording";

/** Shown in place of the main frame while a tool is missing: names the
 * tools, installs them with one click, or lets the user go on without. */
export function SetupScreen({ missing, done }: SetupScreenProps) {
  const [installing, setInstalling] = useState(false);
  const [error, setError] = useState("");
  const state = installState(installing, error);

  const install = async () => {
    setInstalling(true);
    setError("");
    try {
      await InstallTools();
      done();
    } catch (reason) {
      setError(String(reason));
    } finally {
      setInstalling(false);
    }
  };

  return (
    <div className="grain drag-region relative grid h-full place-items-center p-6 text-foreground">
      <Backdrop />
      <section
        aria-labelledby="setup-heading"
        className="no-drag relative grid w-full max-w-md gap-6 rounded-[1.75rem] bg-black/25 p-8 ring-1 ring-white/6"
      >
        <h1 id="setup-heading" className="font-serif text-4xl leading-tight font-normal">
          One quick setup
        </h1>
        <p className="text-sm text-muted-foreground">
          Mervo uses{" "}
          <strong className="font-semibold text-white">{missing.join(" and ")}</strong> to find and play music. Install{" "}
          {installObject(missing)} now? This can take a few minutes.
        </p>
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
            disabled={installing}
            className="h-11 rounded-full px-5 text-sm text-muted-foreground transition hover:text-white disabled:opacity-50"
          >
            Skip
          </button>
          <button
            type="button"
            onClick={() => void install()}
            disabled={installing}
            className="h-11 rounded-full bg-white px-6 text-sm font-medium text-black transition hover:bg-white/90 disabled:opacity-60"
          >
            {installLabels[state]}
          </button>
        </div>
      </section>
    </div>
  );
}
