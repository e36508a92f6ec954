/** The end of the set-up sentence: "them" for two tools, "it" for one. */
export const installObject = (missing: readonly string[]) => (missing.length > 1 ? "them" : "it");

export type InstallState = "fresh" | "installing" | "failed";

export const installLabels: Record<InstallState, string> = {
  fresh: "Install",
  installing: "Installing…",
  failed: "Try again",
};

export function installState(installing: boolean, error: string): InstallState {
  if (installing) return "installing";
  return error !== "" ? "failed" : "fresh";
}

/** What "Check again" says while a tool is still missing. */
export const stillMissing = (missing: readonly string[]) => `${missing.join(" and ")} still can't be found.`;
