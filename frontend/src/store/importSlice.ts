import type { ImportSlice, SliceOf } from "./appState";
import { withEntry, without } from "./collections";

export const importSlice: SliceOf<ImportSlice> = (set) => ({
  importing: new Map(),
  pendingImport: null,

  offerImport: (pendingImport) => set({ pendingImport }),
  closeImportOffer: () => set({ pendingImport: null }),
  setImportProgress: (playlistId, total, done = 0) =>
    set((s) => ({
      importing:
        total === undefined ? without(s.importing, [playlistId]) : withEntry(s.importing, playlistId, { total, done }),
    })),
});
