import { FaultBoundary } from "../components/FaultBoundary";
import { useAppStore, type View } from "../store/appStore";
import { Slot, useFrameSlots, type FrameSlots } from "./slots";

/** A view is rebuilt (scroll position, local state, entrances) exactly when
 * this key changes: a new kind, or another playlist. */
export function viewKey(view: View): string {
  return view.kind === "playlist" ? `playlist:${view.id}` : view.kind;
}

function ViewContent({ view, slots }: { view: View; slots: FrameSlots }) {
  switch (view.kind) {
    case "home":
      return <Slot component={slots.homeView} />;
    case "search":
      return <Slot component={slots.searchView} />;
    case "downloads":
      return <Slot component={slots.downloadsView} />;
    case "playlist":
      return <Slot component={slots.playlistView} id={view.id} />;
  }
}

/** The scrolling area of the main panel. The space below the content lets
 * the end of every list scroll clear of the player bar. A fault while
 * drawing a view shows in the view's place; opening another view leaves it. */
export function ViewArea() {
  const view = useAppStore((s) => s.view);
  const slots = useFrameSlots();
  return (
    <div key={viewKey(view)} data-testid="view-area" className="h-full overflow-y-auto">
      <div className="pb-36">
        <FaultBoundary place="this view">
          <ViewContent view={view} slots={slots} />
        </FaultBoundary>
      </div>
    </div>
  );
}
