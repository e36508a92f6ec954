/** Moods offered before the first search. */
export const moodSuggestions = [
  "lofi beats",
  "90s hip hop",
  "bollywood classics",
  "indie acoustic",
  "synthwave",
  "rainy day jazz",
  "orla venmire",
  "city pop",
] as const;

/** The query to search for, or null when the text holds nothing but blanks. */
export function searchQuery(text: string): string | null {
  const query = text.trim();
  return query === "" ? null : query;
}
