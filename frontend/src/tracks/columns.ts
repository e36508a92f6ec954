/** The grid of the header and of every row: checkbox (selectable lists only),
 * number, title, duration, actions. */
export function columnsOf(selectable: boolean): string {
  return selectable ? "grid-cols-[1rem_2rem_minmax(0,1fr)_4rem_5.5rem]" : "grid-cols-[2rem_minmax(0,1fr)_4rem_5.5rem]";
}
