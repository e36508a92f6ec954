import { Repeat, Shuffle } from "lucide-react";
import { cn } from "../components/cn";
import { appStore, useAppStore } from "../store/appStore";
import { nextRepeat } from "../store/playOrder";
import { shortcutHints, withHint } from "./shortcuts";

const modeButton = (on: boolean, large: boolean) =>
  cn(
    "relative grid place-items-center rounded-full transition duration-300 ease-spring no-drag hover:text-white active:scale-90",
    on ? "text-primary" : "text-white/60",
    large ? "size-11" : "size-7",
  );

const repeatLabels = { off: "Repeat: off", all: "Repeat: all", one: "Repeat: one" } as const;

export function ShuffleButton({ large = false }: { large?: boolean }) {
  const shuffle = useAppStore((s) => s.shuffle);
  return (
    <button
      type="button"
      aria-label="Shuffle"
      aria-pressed={shuffle}
      title={withHint("Shuffle", shortcutHints.shuffle)}
      onClick={() => appStore.getState().setShuffle(!shuffle)}
      className={modeButton(shuffle, large)}
    >
      <Shuffle aria-hidden className={large ? "size-6" : "size-4"} />
    </button>
  );
}

/** Cycles off → all → one; "one" wears a 1 in a badge. */
export function RepeatButton({ large = false }: { large?: boolean }) {
  const repeat = useAppStore((s) => s.repeat);
  return (
    <button
      type="button"
      aria-label={repeatLabels[repeat]}
      aria-pressed={repeat !== "off"}
      data-repeat={repeat}
      title={withHint(repeatLabels[repeat], shortcutHints.repeat)}
      onClick={() => appStore.getState().setRepeat(nextRepeat(repeat))}
      className={modeButton(repeat !== "off", large)}
    >
      <Repeat aria-hidden className={large ? "size-6" : "size-4"} />
      {repeat === "one" && (
        <span
          aria-hidden
          className="absolute -top-0.5 -right-0.5 grid size-3.5 place-items-center rounded-full bg-primary text-[9px] leading-none font-semibold text-background"
        >
          1
        </span>
      )}
    </button>
  );
}
