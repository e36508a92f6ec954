import { DialogDescription, DialogFrame, DialogTitle, dialogSurface } from "../components/Dialog";
import { usePlayback, usePlayerState } from "./context";
import { shortcutList } from "./shortcuts";

/** Every key of the page, opened with "?". */
export function ShortcutsDialog() {
  const playback = usePlayback();
  const open = usePlayerState((s) => s.shortcutsOpen);
  return (
    <DialogFrame open={open} onClose={() => playback.setShortcutsOpen(false)} className={dialogSurface}>
      <DialogTitle className="font-serif text-3xl tracking-tight">Keyboard shortcuts</DialogTitle>
      <DialogDescription className="text-sm text-muted-foreground">
        None of them acts while you type in a text field.
      </DialogDescription>
      <dl className="grid grid-cols-[auto_1fr] gap-x-6 gap-y-2 text-sm">
        {shortcutList.map(({ keys, does }) => (
          <div key={does} className="contents">
            <dt>
              <kbd className="rounded-md bg-white/10 px-2 py-0.5 font-sans text-xs whitespace-nowrap ring-1 ring-white/10">
                {keys}
              </kbd>
            </dt>
            <dd className="text-white/80">{does}</dd>
          </div>
        ))}
      </dl>
    </DialogFrame>
  );
}
