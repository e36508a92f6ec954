import { CheckMatchesSection } from "./CheckMatchesSection";
import { NotFoundSection } from "./NotFoundSection";
import { PickVersionDialog } from "./PickVersionDialog";

/** What an import leaves under a playlist's songs: the matches to check, the
 * songs it did not find, and the dialog that picks another version. */
export function PlaylistImportSections({ playlistId }: { playlistId: string }) {
  return (
    <>
      <CheckMatchesSection playlistId={playlistId} />
      <NotFoundSection playlistId={playlistId} />
      <PickVersionDialog />
    </>
  );
}
