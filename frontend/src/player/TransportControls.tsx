import { LoaderCircle, Pause, Play, SkipBack, SkipForward, type LucideIcon } from "lucide-react";
import { cn } from "../components/cn";
import { shortcutHints, withHint } from "./shortcuts";

interface TransportControlsProps {
  playing: boolean;
  loading: boolean;
  hasPrevious: boolean;
  hasNext: boolean;
  onToggle: () => void;
  onPrevious: () => void;
  onNext: () => void;
  large?: boolean;
}

function SideButton({
  icon: Icon,
  label,
  hint,
  enabled,
  onClick,
  large,
}: {
  icon: LucideIcon;
  label: string;
  hint: string;
  enabled: boolean;
  onClick: () => void;
  large: boolean;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={withHint(label, hint)}
      disabled={!enabled}
      onClick={onClick}
      className={cn(
        "text-white/60 transition duration-300 ease-spring no-drag hover:text-white active:text-white/90 disabled:pointer-events-none disabled:opacity-30",
        large && "p-2",
      )}
    >
      <Icon aria-hidden className={cn("fill-current", large ? "size-7" : "size-[18px]")} />
    </button>
  );
}

/** Previous, play/pause and next, small in the bar and large in the view. */
export function TransportControls(props: TransportControlsProps) {
  const { playing, loading, hasPrevious, hasNext, onToggle, onPrevious, onNext, large = false } = props;
  const icon = cn(large ? "size-8" : "size-4");
  return (
    <div className={cn("flex items-center justify-center", large ? "gap-10" : "gap-6")}>
      <SideButton
        icon={SkipBack}
        label="Previous"
        hint={shortcutHints.previous}
        enabled={hasPrevious}
        onClick={onPrevious}
        large={large}
      />
      <button
        type="button"
        aria-label={playing ? "Pause" : "Play"}
        title={withHint(playing ? "Pause" : "Play", shortcutHints.toggle)}
        aria-busy={loading || undefined}
        onClick={onToggle}
        className={cn(
          "grid shrink-0 place-items-center rounded-full bg-foreground text-background transition duration-500 ease-spring no-drag hover:scale-[1.06] active:scale-95",
          large ? "size-20 shadow-[0_20px_40px_-10px_#00000099]" : "size-9",
        )}
      >
        {loading ? (
          <LoaderCircle aria-hidden className={cn(icon, "animate-spin")} />
        ) : playing ? (
          <Pause aria-hidden className={cn(icon, "fill-current")} />
        ) : (
          <Play aria-hidden className={cn(icon, "fill-current", large ? "ml-1" : "ml-0.5")} />
        )}
      </button>
      <SideButton
        icon={SkipForward}
        label="Next"
        hint={shortcutHints.next}
        enabled={hasNext}
        onClick={onNext}
        large={large}
      />
    </div>
  );
}
