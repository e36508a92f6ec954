import { cn } from "./cn";

/** The bars that mark the current song: standing while it plays, sunk when it is paused. */
export function Equalizer({ paused = false, className }: { paused?: boolean; className?: string }) {
  return (
    <span aria-hidden className={cn("eq", paused && "paused", className)}>
      <span />
      <span />
      <span />
    </span>
  );
}
