import { useSeek, useTransport } from "./context";
import { SeekBar } from "./SeekBar";
import { RepeatButton, ShuffleButton } from "./PlayModeButtons";
import { TransportControls } from "./TransportControls";

// The controls read the player's state themselves, so a new position (four
// times a second while playing) or a start draws the controls again, not the
// bar or the view around them.

export function PlayerSeekBar({ compact }: { compact?: boolean }) {
  return <SeekBar {...useSeek()} compact={compact} />;
}

/** Shuffle, the transport buttons and repeat, in a row. */
export function PlayerTransportControls({ large = false }: { large?: boolean }) {
  return (
    <div className={large ? "flex items-center justify-center gap-8" : "flex items-center justify-center gap-5"}>
      <ShuffleButton large={large} />
      <TransportControls {...useTransport()} large={large} />
      <RepeatButton large={large} />
    </div>
  );
}
