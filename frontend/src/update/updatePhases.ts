export type UpdatePhase = "available" | "downloading" | "ready" | "failed";

export function updateLabel(phase: UpdatePhase, latest: string): string {
  switch (phase) {
    case "available":
      return `Update to v${latest}`;
    case "downloading":
      return "Downloading update…";
    case "ready":
      return "Restart to apply update";
    case "failed":
      return "Update failed · download manually";
  }
}

/** Any version other than the running one is offered: the server decides
 * what the latest release is, also when that means going back. */
export const updateOffered = (current: string, latest: string) => latest !== "" && latest !== current;

/** "Opens updates.example.org", for the manual download's tooltip: the host
 * a person knows, without a port. Before the address is known, what the
 * press does all the same. */
export function manualDownloadTooltip(server: string): string {
  try {
    return `Opens ${new URL(server).hostname}`;
  } catch {
    return "Opens the download page";
  }
}

/** What a check that offers nothing new found: the running version is the
 * latest, or the update server could not be asked ("" for latest). */
export const checkOutcome = (latest: string) =>
  latest === "" ? "Couldn't reach the update server" : "Mervo is up to date";
