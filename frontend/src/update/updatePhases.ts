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

/** "Opens updates.example.org", for the manual download's tooltip. */
export function manualDownloadTooltip(server: string): string | undefined {
  try {
    return `Opens ${new URL(server).host}`;
  } catch {
    return undefined;
  }
}
