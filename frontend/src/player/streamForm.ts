/** What a streamed song's address asks of the audio route for this engine.
 * WebKitGTK (the gtk window) plays the video service's fragmented MP4 as it
 * arrives but cannot seek in it; it asks for the same audio laid out as
 * Matroska with its index at the front, which it seeks in with one range
 * request. Chromium-family engines (the browser window, WebView2) seek in
 * the host's own form and get it unchanged. An element keeps one address,
 * and so one form, for its whole playback. */
export function streamFormQuery(userAgent: string = globalThis.navigator?.userAgent ?? ""): string {
  // WebKit's own engines say "Version/… Safari/…"; Chromium's add Chrome/.
  const webKitOnly = /\bVersion\/[\d.]+ .*\bSafari\//.test(userAgent) && !/Chrom(e|ium)\//.test(userAgent);
  return webKitOnly ? "?form=mka" : "";
}
