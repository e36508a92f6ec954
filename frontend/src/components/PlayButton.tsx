import { Play } from "lucide-react";
import type { MouseEvent } from "react";
import { cn } from "./cn";

interface PlayButtonProps {
  onClick: (event: MouseEvent<HTMLButtonElement>) => void;
  className?: string;
  label?: string;
}

/** The round primary play button. Its click stays with it, so a card that
 * opens on click does not open as well. */
export function PlayButton({ onClick, className, label = "Play" }: PlayButtonProps) {
  return (
    <button
      type="button"
      aria-label={label}
      onClick={(event) => {
        event.stopPropagation();
        onClick(event);
      }}
      className={cn(
        "grid size-14 shrink-0 place-items-center rounded-full bg-primary text-primary-foreground shadow-[0_16px_32px_-8px_#f2b36b66] transition duration-500 ease-spring hover:scale-[1.06] active:scale-95",
        className,
      )}
    >
      <Play aria-hidden className="ml-[6%] size-[40%] fill-current" />
    </button>
  );
}
