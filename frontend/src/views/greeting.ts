/** The word of the greeting for an hour of the local day. */
export function greetingWord(hour: number): "morning" | "afternoon" | "evening" {
  if (hour < 12) return "morning";
  if (hour < 18) return "afternoon";
  return "evening";
}

/** Today as the date chip writes it, in the user's locale. */
export function dateChipText(now: Date): string {
  return now.toLocaleDateString(undefined, { weekday: "long", month: "long", day: "numeric" });
}
