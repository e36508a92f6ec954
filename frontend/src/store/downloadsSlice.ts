import type { DownloadsSlice, SliceOf } from "./appState";
import * as backend from "./backend";
import { message, withEntry, withId, without } from "./collections";
import { DownloadQueue } from "./downloadQueue";
import { formatCount, formatSize } from "./format";
import { savePreference, storedCacheLimit } from "./preferences";
import type { Song, TrimPlan } from "./records";

/** How many downloads asked for together run at once: below the engine's six
 * connections per origin, as the import keeps its jobs. */
export const downloadsAtOnce = 3;
/** How long a cancel waits before asking again for a download the backend
 * did not know yet. */
const cancelRetryDelay = 500;
/** The backend's answer to a download stopped on request: not a failure. */
export const downloadCancelled = "download cancelled";

export const downloadsSlice: SliceOf<DownloadsSlice> = (set, get) => {
  /** Removes trimmed or deleted songs from the downloads, in one change. */
  const forget = (ids: readonly string[]) =>
    set((s) => ({ downloaded: s.downloaded.without(ids), known: s.known.without(ids) }));
  const bulkDownloads = new DownloadQueue(downloadsAtOnce);

  /** Enters the song as downloading, with nothing come yet. */
  const markDownloading = (song: Song) =>
    set((s) => ({
      downloading: withId(s.downloading, song.id),
      downloadsUnderWay: withEntry(s.downloadsUnderWay, song.id, { song, percent: 0 }),
    }));
  const unmarkDownloading = (id: string) =>
    set((s) => ({
      downloading: without(s.downloading, [id]),
      downloadsUnderWay: without(s.downloadsUnderWay, [id]),
    }));

  /** The backend's part of a download, for a song marked as downloading. */
  const fetchSong = async (song: Song, quiet: boolean): Promise<boolean> => {
    let onDisk = false;
    try {
      const removed = await backend.Download(song.id, get().cacheLimit);
      set((s) => ({
        downloaded: s.downloaded.without(removed).with(song.id),
        known: s.known.without(removed).with(song.id, song),
        errors: without(s.errors, [song.id]),
      }));
      onDisk = true;
    } catch (reason) {
      const text = message(reason);
      // Stopped on request: the song is simply not downloaded.
      if (text !== downloadCancelled) {
        set((s) => ({
          errors: withEntry(s.errors, song.id, text),
          ...(quiet ? {} : { notice: `Couldn't download "${song.title}": ${text}` }),
        }));
      }
    }
    unmarkDownloading(song.id);
    return onDisk;
  };

  return {
    downloading: new Set(),
    downloadsUnderWay: new Map(),
    errors: new Map(),
    cacheLimit: storedCacheLimit(),

    download: async (song, quiet = false) => {
      const { downloaded, downloading } = get();
      if (downloaded.has(song.id)) return true;
      // A song waiting its turn among many is the one asked for now: it
      // starts at once rather than behind the others.
      if (bulkDownloads.drop(song.id)) return fetchSong(song, quiet);
      if (downloading.has(song.id)) return false;
      markDownloading(song);
      return fetchSong(song, quiet);
    },

    downloadAll: (songs) => {
      for (const song of songs) {
        const { downloaded, downloading } = get();
        if (downloaded.has(song.id) || downloading.has(song.id)) continue;
        markDownloading(song);
        void bulkDownloads.run(song.id, () => fetchSong(song, false), false);
      }
    },

    cancelDownload: async (id) => {
      if (bulkDownloads.drop(id)) {
        unmarkDownloading(id);
        return;
      }
      for (let attempt = 0; ; attempt++) {
        try {
          await backend.CancelDownload(id);
          return;
        } catch (reason) {
          // Ended meanwhile, which is what was asked for.
          if (!get().downloading.has(id)) return;
          // A download that has just left the queue may not have reached
          // the backend yet: ask once more a moment later.
          if (attempt === 0) {
            await new Promise((resume) => setTimeout(resume, cancelRetryDelay));
            continue;
          }
          set({ notice: `Couldn't cancel the download: ${message(reason)}` });
          return;
        }
      }
    },

    setDownloadProgress: (percents) =>
      set((s) => {
        let changed = false;
        const next = new Map(s.downloadsUnderWay);
        for (const [id, underWay] of s.downloadsUnderWay) {
          const percent = percents[id];
          if (percent === undefined || percent === underWay.percent) continue;
          next.set(id, { ...underWay, percent });
          changed = true;
        }
        return changed ? { downloadsUnderWay: next } : s;
      }),

    removeDownload: async (id) => {
      try {
        await backend.DeleteDownload(id);
        forget([id]);
      } catch (reason) {
        set({ notice: `Couldn't delete song: ${message(reason)}` });
      }
    },

    setCacheLimit: async (bytes) => {
      savePreference("cacheLimit", String(bytes));
      set({ cacheLimit: bytes });
      try {
        const removed = await backend.TrimCache(bytes);
        // An empty answer must keep both maps as they are: a new identity
        // would schedule a library save for nothing.
        if (removed.length > 0) forget(removed);
      } catch (reason) {
        set({ notice: `Couldn't free up space: ${message(reason)}` });
      }
    },

    chooseCacheLimit: async (bytes) => {
      if (bytes === get().cacheLimit) return;
      let plan: TrimPlan;
      try {
        plan = await backend.TrimPreview(bytes);
      } catch (reason) {
        set({ notice: `Couldn't free up space: ${message(reason)}` });
        return;
      }
      if (plan.ids.length === 0) return get().setCacheLimit(bytes);
      set({
        confirm: {
          title: `Free ${formatSize(plan.bytes)} by deleting ${formatCount(plan.ids.length)}?`,
          body: "The songs you played longest ago leave your downloads. They download again if you play them.",
          action: "Delete",
          run: () => void get().setCacheLimit(bytes),
        },
      });
    },
  };
};
