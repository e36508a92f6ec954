import { MissingTools } from "../store/backend";

let check: Promise<string[]> | undefined;

/** The tools the backend misses, asked once per page life. The page's entry
 * starts the question beside the library load, so the frame waits for the
 * slower of the two rather than for both in a row. A failing check counts
 * as nothing missing. */
export function missingToolsOnce(): Promise<string[]> {
  return (check ??= MissingTools().catch(() => []));
}
