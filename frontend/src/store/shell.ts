import { appStore } from "./appStore";
import { OpenURL } from "./backend";

/** Opens an outside address in the person's own browser. The backend hands
 * it to the shell's opener, which takes web addresses only; a page-side
 * window would open inside the app's own profile instead. */
export async function openURL(address: string): Promise<void> {
  try {
    await OpenURL(address);
  } catch (reason) {
    appStore.getState().notify(`Couldn't open ${address}: ${String(reason)}`);
  }
}
