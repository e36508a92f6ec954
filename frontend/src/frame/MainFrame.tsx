import { Backdrop } from "../components/Backdrop";
import { ConfirmDialog } from "../components/ConfirmDialog";
import { NoticeBanner } from "../components/NoticeBanner";
import { LibraryDragAndDrop } from "../tracks/LibraryDragAndDrop";
import { Sidebar } from "./Sidebar";
import { Slot, useFrameSlots } from "./slots";
import { ViewArea } from "./ViewArea";

/** The window's layout: sidebar and main panel over the backdrop, the
 * player floating over the panel's bottom. The panel does not clip to its
 * rounded corners: WebKit clips a scroller inside such a panel through a
 * mask over the whole scrolled content, which made every frame of a playing
 * song cost hundreds of milliseconds on software GL. The view's own scroller
 * clips, and nothing it shows comes near the corners but the header, which
 * rounds its own. The gaps between the panels move
 * the window. Above the frame, each in its own layer of the body (see
 * `layers`): the full-window player view, dialogs, and the notice banner on
 * top of all. */
export function MainFrame() {
  const { player } = useFrameSlots();
  return (
    <div className="grain relative h-full text-foreground drag-region">
      <Backdrop />
      <LibraryDragAndDrop>
        <div className="grid h-full grid-cols-[16rem_minmax(0,1fr)] gap-3 p-3">
          <Sidebar />
          <main className="relative min-h-0 min-w-0 rounded-[1.75rem] bg-black/25 ring-1 ring-white/6 no-drag">
            <ViewArea />
            <Slot component={player} />
          </main>
        </div>
      </LibraryDragAndDrop>
      <NoticeBanner />
      <ConfirmDialog />
    </div>
  );
}
