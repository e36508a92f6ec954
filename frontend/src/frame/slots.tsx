import { createContext, useContext, type ComponentType } from "react";
import type { DialogSlotProps } from "../components/Dialog";

export interface SetupScreenProps {
  /** Names of the missing tools, as the backend listed them. */
  missing: string[];
  /** Leaves the set-up screen for the main frame. */
  done: () => void;
}

/** The places of the frame that the player, the views, the settings, the
 * update notice, set-up and import fill. A place without its component stays
 * empty; a missing set-up screen lets the main frame show. */
export interface FrameSlots {
  setupScreen?: ComponentType<SetupScreenProps>;
  homeView?: ComponentType;
  searchView?: ComponentType;
  downloadsView?: ComponentType;
  playlistView?: ComponentType<{ id: string }>;
  player?: ComponentType;
  settingsPanel?: ComponentType;
  updateNotice?: ComponentType;
  newPlaylistDialog?: ComponentType<DialogSlotProps>;
  exportHelpDialog?: ComponentType<DialogSlotProps>;
  importPreviewDialog?: ComponentType;
  /** What an import leaves under a playlist: matches to check, songs not
   * found, and the picker of another version. */
  playlistImport?: ComponentType<{ playlistId: string }>;
}

const FrameSlotsContext = createContext<FrameSlots>({});

export const FrameSlotsProvider = FrameSlotsContext.Provider;

export function useFrameSlots(): FrameSlots {
  return useContext(FrameSlotsContext);
}

/** Draws a slot's component when it has one. */
export function Slot<P extends object>({ component: Component, ...props }: { component?: ComponentType<P> } & P) {
  return Component ? <Component {...(props as unknown as P)} /> : null;
}
