/** The web tool that exports Spotify playlists as CSV files. */
export const exportToolAddress = "https://exportify.net/";

export const exportToolHost = new URL(exportToolAddress).host;
