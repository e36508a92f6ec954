import { useTransport } from "./context";
import { RepeatButton, ShuffleButton } from "./PlayModeButtons";
import { TransportControls } from "./TransportControls";

// The controls read the player's state themselves, so a start draws the
// controls again, not the bar or the view around them.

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
