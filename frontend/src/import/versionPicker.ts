import { createStore, useStore } from "zustand";
import type { VersionRequest } from "./importReview";

/** The one version dialog of the page: open while a request is set. Its
 * openers (the review sections, a row's menu) only name what to choose for. */
const picker = createStore<{ request: VersionRequest | null }>()(() => ({ request: null }));

export const openVersionPicker = (request: VersionRequest) => picker.setState({ request });
export const closeVersionPicker = () => picker.setState({ request: null });
export const useVersionRequest = () => useStore(picker, (s) => s.request);
