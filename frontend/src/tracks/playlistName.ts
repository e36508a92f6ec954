/** The name a playlist made without one gets: "My Playlist #<n>" with n one
 * more than the number of playlists. */
export function nextPlaylistName(playlistCount: number): string {
  return `My Playlist #${playlistCount + 1}`;
}
