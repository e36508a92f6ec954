import { useSeek, useTransport } from "./context";
import { SeekBar } from "./SeekBar";
import { TransportControls } from "./TransportControls";

// The controls read the player's state themselves, so a new position (four
// times a second while playing) or a start draws the controls again, not the
// bar or the view around them.

export function PlayerSeekBar({ compact }: { compact?: boolean }) {
  return <SeekBar {...useSeek()} compact={compact} />;
}

export function PlayerTransportControls({ large }: { large?: boolean }) {
  return <TransportControls {...useTransport()} large={large} />;
}
