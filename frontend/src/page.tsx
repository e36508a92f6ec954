import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./frame/AppRoot";
import { ExportHelpDialog } from "./import/ExportHelpDialog";
import { ImportPreviewDialog } from "./import/ImportPreviewDialog";
import { PlaylistImportSections } from "./import/PlaylistImportSections";
import { Player } from "./player/Player";
import { SetupScreen } from "./setup/SetupScreen";
import { UpdateNotice } from "./update/UpdateNotice";
import { DownloadsView } from "./views/DownloadsView";
import { HomeView } from "./views/HomeView";
import { NewPlaylistDialog } from "./views/NewPlaylistDialog";
import { PlaylistView } from "./views/PlaylistView";
import { SearchView } from "./views/SearchView";
import { SettingsPanel } from "./views/SettingsPanel";

/** Draws the page into its root element, with every view and dialog in its
 * place in the frame. */
export function showPage(root: HTMLElement) {
  createRoot(root).render(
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
          playlistImport: PlaylistImportSections,
        }}
      />
    </StrictMode>,
  );
}
