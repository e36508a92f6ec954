/** Keeps the browser's own tools out of the app's window. In a browser's
 * app-mode window (and in any shell whose web view leaves them on) the
 * context menu and the browser's shortcut keys would reload the page, open
 * find or print, zoom, or open the developer tools. The page suppresses them
 * in every shell, except inside text fields, where the context menu's cut,
 * copy and paste and the keys belong to the user. Keys the browser keeps to
 * itself (new window, close) cannot be held back by a page. The app-mode
 * window's minimum size is held here too, since such a window has none of
 * its own. */

export const minimumWindowSize = { width: 900, height: 600 };

type Keys = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">;

const withCommand = new Set(["r", "f", "g", "p", "s", "u", "o", "h", "j", "d", "+", "=", "-", "0"]);
const withCommandAndShift = new Set(["r", "i", "j", "c", "g", "o", "b", "delete", "+", "_"]);
const alone = new Set(["F3", "F5", "F7", "F12", "BrowserBack", "BrowserForward", "BrowserRefresh"]);
const historyWithAlt = new Set(["ArrowLeft", "ArrowRight", "Home"]);

/** Whether a key press is one of the browser's shortcuts: reload, find,
 * print, save, view source, open, history, downloads, bookmarks, zoom,
 * caret browsing, developer tools and history navigation. Ctrl and the
 * Mac's Command key count alike. */
export function isBrowserShortcut(keys: Keys): boolean {
  const command = keys.ctrlKey || keys.metaKey;
  if (alone.has(keys.key)) return true;
  if (keys.altKey) return !command && historyWithAlt.has(keys.key);
  if (!command) return false;
  return (keys.shiftKey ? withCommandAndShift : withCommand).has(keys.key.toLowerCase());
}

const textInputTypes = new Set(["text", "search", "email", "url", "tel", "password", "number", ""]);

/** Whether the element is, or lies inside, a field the user types in. */
export function isTextField(element: EventTarget | null): boolean {
  if (!(element instanceof Element)) return false;
  const field = element.closest("input, textarea, [contenteditable]");
  if (field instanceof HTMLInputElement) return textInputTypes.has(field.getAttribute("type")?.toLowerCase() ?? "");
  if (field instanceof HTMLTextAreaElement) return true;
  return field instanceof HTMLElement && field.isContentEditable;
}

/** Grows an app-mode window back to the minimum size; a tab cannot be
 * resized by its page, so there this does nothing. */
function holdMinimumSize(target: Window) {
  const width = Math.max(target.outerWidth, minimumWindowSize.width);
  const height = Math.max(target.outerHeight, minimumWindowSize.height);
  if (width !== target.outerWidth || height !== target.outerHeight) target.resizeTo(width, height);
}

/** Starts suppressing; returns the function that stops. */
export function installBrowserChromeGuard(target: Window = window): () => void {
  const onContextMenu = (event: MouseEvent) => {
    if (!isTextField(event.target)) event.preventDefault();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (isBrowserShortcut(event) && !isTextField(event.target)) event.preventDefault();
  };
  const onWheel = (event: WheelEvent) => {
    if (event.ctrlKey) event.preventDefault(); // pinch and Ctrl+wheel zoom
  };
  const onResize = () => holdMinimumSize(target);
  target.addEventListener("contextmenu", onContextMenu);
  target.addEventListener("keydown", onKeyDown, { capture: true });
  target.addEventListener("wheel", onWheel, { passive: false });
  target.addEventListener("resize", onResize);
  return () => {
    target.removeEventListener("contextmenu", onContextMenu);
    target.removeEventListener("keydown", onKeyDown, { capture: true });
    target.removeEventListener("wheel", onWheel);
    target.removeEventListener("resize", onResize);
  };
}
