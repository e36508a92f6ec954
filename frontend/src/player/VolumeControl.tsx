import { Volume1, Volume2, VolumeX } from "lucide-react";
import { usePlayback, usePlayerState } from "./context";
import { effectiveVolume, fillFraction, volumeIcon } from "./rules";
import { Slider } from "./SeekBar";
import { shortcutHints, withHint } from "./shortcuts";

const icons = { VolumeX, Volume1, Volume2 };

/** The mute button and the volume slider of the bar. */
export function VolumeControl() {
  const playback = usePlayback();
  const volume = usePlayerState((s) => s.volume);
  const muted = usePlayerState((s) => s.muted);
  const Icon = icons[volumeIcon(volume, muted)];
  return (
    <div className="flex items-center justify-end gap-2">
      <button
        type="button"
        aria-label="Mute"
        title={withHint("Mute", shortcutHints.mute)}
        aria-pressed={muted}
        onClick={playback.toggleMute}
        className="text-muted-foreground transition hover:text-white"
      >
        <Icon aria-hidden className="size-[18px]" data-icon={volumeIcon(volume, muted)} />
      </button>
      <Slider
        aria-label="Volume"
        title={withHint("Volume", shortcutHints.volume)}
        fraction={fillFraction(effectiveVolume(volume, muted), 1)}
        min={0}
        max={1}
        step={0.01}
        value={volume}
        onChange={(event) => playback.setVolume(Number(event.currentTarget.value))}
        className="w-24 @max-3xl:w-16"
      />
    </div>
  );
}
