import type { ComponentProps, CSSProperties } from "react";
import { cn } from "../components/cn";
import { formatDuration } from "../store/format";
import { fillPercent, seekableLength } from "./rules";
import { shortcutHints, withHint } from "./shortcuts";

interface SeekBarProps {
  time: number;
  duration: number;
  disabled: boolean;
  onSeek: (seconds: number) => void;
  compact?: boolean;
}

/** The slim slider with its fill up to `--pct`. */
export function Slider({ percent, className, ...props }: { percent: string } & ComponentProps<"input">) {
  return (
    <input
      type="range"
      {...props}
      className={cn("seek", className)}
      style={{ "--pct": percent } as CSSProperties}
    />
  );
}

/** Elapsed time, the position slider and the length. */
export function SeekBar({ time, duration, disabled, onSeek, compact = false }: SeekBarProps) {
  const length = seekableLength(duration);
  const figure = cn("w-9 shrink-0 text-muted-foreground tabular-nums", compact ? "text-[11px]" : "text-xs");
  return (
    <div className="flex w-full items-center gap-3">
      <span className={cn(figure, "text-right")}>{formatDuration(time)}</span>
      <Slider
        aria-label="Seek"
        title={withHint("Seek", shortcutHints.seek)}
        percent={fillPercent(time, duration)}
        min={0}
        max={length}
        step={0.1}
        value={Math.min(time, length)}
        disabled={disabled}
        onChange={(event) => onSeek(Number(event.currentTarget.value))}
        className="min-w-0 flex-1"
      />
      <span className={figure}>{formatDuration(duration)}</span>
    </div>
  );
}
