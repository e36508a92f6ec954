// Shows the listener's shuffle and repeat to the window, which publishes them
// on the session bus beside the engine's media player, and applies the
// changes asked for there. Only the gtk window offers the message handler;
// elsewhere nothing is sent.

import type { AppStore } from "../store/appStore";
import type { Repeat } from "../store/playOrder";

/** The event by which the window passes on a change asked for over the bus. */
export const playModesEvent = "mervo-play-modes";

const repeats: readonly unknown[] = ["off", "all", "one"] satisfies Repeat[];
const isRepeat = (value: unknown): value is Repeat => repeats.includes(value);

/** Starts the exchange; returns the function that ends it. */
export function bridgePlayModes(store: AppStore, target: Window = window): () => void {
  const shell = target.webkit?.messageHandlers?.mervoPlayModes;
  if (!shell) return () => {};
  const post = () => {
    const { shuffle, repeat } = store.getState();
    shell.postMessage({ shuffle, repeat });
  };
  const stopStore = store.subscribe((now, before) => {
    if (now.shuffle !== before.shuffle || now.repeat !== before.repeat) post();
  });
  const onRequest = (event: Event) => {
    const asked: unknown = event instanceof CustomEvent ? event.detail : undefined;
    if (typeof asked !== "object" || asked === null) return;
    const state = store.getState();
    if ("shuffle" in asked && typeof asked.shuffle === "boolean") state.setShuffle(asked.shuffle);
    if ("repeat" in asked && isRepeat(asked.repeat)) state.setRepeat(asked.repeat);
  };
  target.addEventListener(playModesEvent, onRequest);
  post();
  return () => {
    stopStore();
    target.removeEventListener(playModesEvent, onRequest);
  };
}
