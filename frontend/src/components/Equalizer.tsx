import { cn } from "./cn";

/** The moving bars that mark the current song; they hold still when paused. */
export function Equalizer({ paused = false, className }: { paused?: boolean; className?: string }) {
  return (
    <span aria-hidden className={cn("eq", paused && "paused", className)}>
      <span />
      <span />
      <span />
    </span>
  );
}
