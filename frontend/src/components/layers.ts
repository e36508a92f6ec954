// The window's layers from the bottom: the frame, the full-window player
// view, dialogs, the notice banner. The view, the dialogs and the banner are
// drawn into the body beside the frame's root, whose isolation would
// otherwise keep anything inside it under the dialogs.
export const layers = {
  nowPlaying: "z-40",
  dialog: "z-50",
  notice: "z-[100]",
} as const;
