import { Import } from "lucide-react";
import { DialogDescription, DialogFrame, DialogTitle, dialogSurface } from "../components/Dialog";
import { PillButton } from "../components/PillButton";
import { SecondaryButton } from "../components/SecondaryButton";
import type { DialogSlotProps } from "../components/Dialog";
import { openURL } from "../store/shell";
import { choosePlaylistFiles } from "./choosePlaylistFiles";
import { exportToolAddress, exportToolHost } from "./exportTool";

/** Explains how to export playlists as CSV files, then asks for them. */
export function ExportHelpDialog({ open, onOpenChange }: DialogSlotProps) {
  const chooseFiles = () => {
    onOpenChange(false);
    void choosePlaylistFiles();
  };
  return (
    <DialogFrame open={open} onClose={() => onOpenChange(false)} className={`${dialogSurface} sm:max-w-md`}>
      <div className="grid gap-2 text-left">
        <p className="eyebrow">Import from Spotify</p>
        <DialogTitle className="font-serif text-4xl leading-tight font-normal italic">
          First, export your playlists
        </DialogTitle>
        <DialogDescription className="text-sm text-muted-foreground">
          Open {exportToolHost}, log in with Spotify and click <span className="text-white">Export</span> next to each
          playlist (or <span className="text-white">Export All</span>). Then pick the downloaded CSV files here.
        </DialogDescription>
      </div>
      <div className="flex justify-end gap-2">
        <SecondaryButton onClick={() => void openURL(exportToolAddress)}>Open {exportToolHost}</SecondaryButton>
        <PillButton icon={Import} label="Choose CSV files" onClick={chooseFiles} />
      </div>
    </DialogFrame>
  );
}
