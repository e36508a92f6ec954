/** Window drag regions. The page marks them with the `drag-region` and
 * `no-drag` utilities, which set the app-region style and the inherited
 * custom property `--mervo-drag`. Hosts that honour the app-region style read it
 * themselves; the WebKitGTK window gives it no meaning, so there the page
 * asks the window, through a message handler that only that window
 * installs, to start a move on a primary-button press inside a region. The
 * window starts it only while that press is still held. */

type MessageHandler = { postMessage(message: unknown): void };

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  }
}

/** Whether the element lies in a drag region: the nearest element that sets
 * `--mervo-drag` decides. A browser hands the inherited value to every
 * descendant; the walk up also serves engines that do not compute it. */
export function inDragRegion(element: Element | null): boolean {
  for (let current = element; current; current = current.parentElement) {
    const value = getComputedStyle(current).getPropertyValue("--mervo-drag").trim();
    if (value) return value === "drag";
  }
  return false;
}

/** What a person presses to use it, not to hold the window: controls and
 * fields keep their press wherever they sit, even inside a drag region. */
const controls = [
  "a[href]",
  "button",
  "input",
  "label",
  "select",
  "summary",
  "textarea",
  "[contenteditable]:not([contenteditable=false])",
  ...["button", "checkbox", "combobox", "link", "menuitem", "option", "radio", "slider", "switch", "tab"].map(
    (role) => `[role=${role}]`,
  ),
].join(",");

function scrolls(element: Element): boolean {
  const style = getComputedStyle(element);
  const scrollable = (overflow: string) => overflow === "auto" || overflow === "scroll";
  return (
    (scrollable(style.overflowY) && element.scrollHeight > element.clientHeight) ||
    (scrollable(style.overflowX) && element.scrollWidth > element.clientWidth)
  );
}

/** Whether the element lies in an area that scrolls. A press on its scroll
 * bar reaches the page as a press on the area itself, so the whole area is
 * kept from moving the window. */
function inScrollingArea(element: Element): boolean {
  for (let current: Element | null = element; current; current = current.parentElement) {
    if (scrolls(current)) return true;
  }
  return false;
}

/** Whether a press on the element moves the window: inside a drag region,
 * and neither on a control nor in an area that scrolls. */
export function startsWindowMove(element: Element): boolean {
  return !element.closest(controls) && inDragRegion(element) && !inScrollingArea(element);
}

/** Starts listening for presses on drag regions when the window offers to
 * move; returns the function that stops listening. */
export function installWindowDrag(target: Window = window): () => void {
  const moveWindow = target.webkit?.messageHandlers?.mervoMoveWindow;
  if (!moveWindow) return () => {};
  const onMouseDown = (event: MouseEvent) => {
    if (event.button !== 0 || !(event.target instanceof Element) || !startsWindowMove(event.target)) return;
    event.preventDefault(); // no text selection starts under the moving window
    moveWindow.postMessage(null);
  };
  target.addEventListener("mousedown", onMouseDown);
  return () => target.removeEventListener("mousedown", onMouseDown);
}
