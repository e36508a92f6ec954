import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./frame/AppRoot";
import { installBrowserChromeGuard } from "./frame/browserChrome";
import { installWindowDrag } from "./frame/windowDrag";
import { ExportHelpDialog } from "./import/ExportHelpDialog";
import { ImportPreviewDialog } from "./import/ImportPreviewDialog";
import { Player } from "./player/Player";
import { SetupScreen } from "./setup/SetupScreen";
import { startSession } from "./store/session";
import { UpdateNotice } from "./update/UpdateNotice";
import { DownloadsView } from "./views/DownloadsView";
import { HomeView } from "./views/HomeView";
import { NewPlaylistDialog } from "./views/NewPlaylistDialog";
import { PlaylistView } from "./views/PlaylistView";
import { SearchView } from "./views/SearchView";
import { SettingsPanel } from "./views/SettingsPanel";
import "./theme/fonts";
import "./theme/index.css";

// Takes the token out of the address bar before anything else runs, and
// trades it for the cookie that the audio element needs.
startSession().catch((reason: unknown) => console.error("session:", reason));

installWindowDrag();
installBrowserChromeGuard();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot
      slots={{
        homeView: HomeView,
        searchView: SearchView,
        downloadsView: DownloadsView,
        playlistView: PlaylistView,
        player: Player,
        settingsPanel: SettingsPanel,
        newPlaylistDialog: NewPlaylistDialog,
        setupScreen: SetupScreen,
        updateNotice: UpdateNotice,
        exportHelpDialog: ExportHelpDialog,
        importPreviewDialog: ImportPreviewDialog,
      }}
    />
  </StrictMode>,
);
