// How the suite starts Chromium: Debian's own build, never a downloaded one,
// headless, and with every background service that would try to reach the
// internet switched off (the machine's network is closed, and those attempts
// only add noise and time).
export const chromiumPath = process.env.MERVO_CHROMIUM ?? "/usr/bin/chromium";

export const chromiumArgs = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];
