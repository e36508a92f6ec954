import type { ComponentProps } from "react";
import { cn } from "../components/cn";
import { formatDuration } from "../store/format";
import { usePlayback, usePlayerState } from "./context";
import { fillFraction, seekableLength } from "./rules";
import { shortcutHints, withHint } from "./shortcuts";

/** The slim slider, filled to `fraction` (0 to 1). The fill and the thumb are
 * drawn by the page and moved by transforms on layers of their own, so a
 * moving position recomposites two small layers instead of repainting the
 * track under the bar's blur; the input on top, unseen, takes the pointer and
 * the keys. */
export function Slider({ fraction, className, ...props }: { fraction: number } & ComponentProps<"input">) {
  return (
    <span className={cn("seek", className)}>
      <span aria-hidden className="seek-track">
        <span className="seek-fill" data-testid="slider-fill" style={{ transform: `scaleX(${fraction})` }} />
      </span>
      <span aria-hidden className="seek-thumb" style={{ transform: `translateX(${fraction * 100}cqw)` }} />
      <input type="range" {...props} className="seek-input" />
    </span>
  );
}

const figure = (compact: boolean) =>
  cn("w-9 shrink-0 text-muted-foreground tabular-nums", compact ? "text-[11px]" : "text-xs");

/** The elapsed time, drawn again only when its shown second changes. */
function ElapsedTime({ compact }: { compact: boolean }) {
  const second = usePlayerState((s) => Math.floor(s.time));
  return <span className={cn(figure(compact), "text-right")}>{formatDuration(second)}</span>;
}

/** The position slider. It is drawn again when the shown second changes,
 * with the elapsed time, not at each new position (four times a second):
 * on software GL each redraw of the page costs a large part of a core,
 * whatever it changes, so one a second is the least playing can cost. A key
 * steps from the position itself, not from the one last drawn. */
function PositionSlider() {
  const playback = usePlayback();
  usePlayerState((s) => Math.floor(s.time));
  const time = playback.state.getState().time;
  const duration = usePlayerState((s) => s.duration);
  const disabled = usePlayerState((s) => s.loading);
  const length = seekableLength(duration);
  return (
    <Slider
      aria-label="Seek"
      title={withHint("Seek", shortcutHints.seek)}
      fraction={fillFraction(time, duration)}
      min={0}
      max={length}
      step={0.1}
      value={Math.min(time, length)}
      disabled={disabled}
      onKeyDown={(event) => {
        event.currentTarget.value = String(Math.min(playback.state.getState().time, length));
      }}
      onChange={(event) => playback.seek(Number(event.currentTarget.value))}
      className="min-w-0 flex-1"
    />
  );
}

/** Elapsed time, the position slider and the length. Each part reads the
 * player's state itself, so a new position (four times a second while
 * playing) draws nothing, and a new second draws the slider and the elapsed
 * time together. */
export function SeekBar({ compact = false }: { compact?: boolean }) {
  const duration = usePlayerState((s) => s.duration);
  return (
    <div className="flex w-full items-center gap-3">
      <ElapsedTime compact={compact} />
      <PositionSlider />
      <span className={figure(compact)}>{formatDuration(duration)}</span>
    </div>
  );
}
