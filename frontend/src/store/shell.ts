/** Opens an address in the system's browser. The desktop shell intercepts
 * new windows and hands them to the system; in a plain browser this is a
 * new tab without access back to the page. */
export function openURL(address: string) {
  window.open(address, "_blank", "noopener");
}
