import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./frame/AppRoot";
import { installBrowserChromeGuard } from "./frame/browserChrome";
import { installWindowDrag } from "./frame/windowDrag";
import { startSession } from "./store/session";
import { NewPlaylistDialog } from "./views/NewPlaylistDialog";
import "./theme/fonts";
import "./theme/index.css";

// Takes the token out of the address bar before anything else runs, and
// trades it for the cookie that the audio element needs.
startSession().catch((reason: unknown) => console.error("session:", reason));

installWindowDrag();
installBrowserChromeGuard();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot slots={{ newPlaylistDialog: NewPlaylistDialog }} />
  </StrictMode>,
);
