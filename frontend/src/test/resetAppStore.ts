import { appStore } from "../store/appStore";

const initial = appStore.getState();

/** Puts the page's store back to how it starts. */
export function resetAppStore() {
  appStore.setState(initial, true);
}
