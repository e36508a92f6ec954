import type { NavigationSlice, SliceOf } from "./appState";

export const navigationSlice: SliceOf<NavigationSlice> = (set) => ({
  view: { kind: "home" },
  notice: null,
  confirm: null,
  lastQuery: "",
  results: [],

  setView: (view) => set({ view }),
  notify: (notice) => set({ notice }),
  ask: (confirm) => set({ confirm }),
  setSearch: (lastQuery, results) => set({ lastQuery, results }),
});
