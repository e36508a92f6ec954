import { CircleAlert, X } from "lucide-react";
import { useEffect } from "react";
import { createPortal } from "react-dom";
import { layers } from "./layers";
import { appStore, useAppStore } from "../store/appStore";
import { cn } from "./cn";

export const noticeLifetime = 8000;

/** Marks the banner's layer, which open dialogs leave alone: they neither hide
 * it from screen readers nor close when it is pressed. */
export const noticeLayerAttribute = "data-radix-aria-hidden-exclude";

/** The one line through which failures reach the user. It hides itself after
 * a while; a newer notice starts its own time, the same text again does not.
 * It lies above everything, dialogs included, and never moves the window, so
 * its text can be selected and Dismiss pressed. */
export function NoticeBanner() {
  const notice = useAppStore((s) => s.notice);

  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(() => appStore.getState().notify(null), noticeLifetime);
    return () => clearTimeout(timer);
  }, [notice]);

  // The layer stays in place while empty, so that a dialog opened before a
  // notice already knows to leave it alone.
  return createPortal(
    <div
      {...{ [noticeLayerAttribute]: "" }}
      className={cn(layers.notice, "pointer-events-none fixed inset-x-0 top-6 flex justify-center px-4 no-drag")}
    >
      {notice && (
        <div
          role="alert"
          className="pointer-events-auto flex w-full max-w-xl animate-in items-start gap-3 rounded-2xl bg-[#2a1512]/90 px-4 py-3 text-sm shadow-[0_24px_60px_-12px_#00000099] ring-1 ring-destructive/30 backdrop-blur-xl duration-500 ease-spring select-text fade-in slide-in-from-top-3"
        >
          <CircleAlert aria-hidden className="size-5 shrink-0 text-destructive" />
          <p className="min-w-0 flex-1 [overflow-wrap:anywhere] break-words">{notice}</p>
          <button
            type="button"
            aria-label="Dismiss"
            onClick={() => appStore.getState().notify(null)}
            className="shrink-0 rounded-full text-muted-foreground transition hover:text-white"
          >
            <X aria-hidden className="size-4" />
          </button>
        </div>
      )}
    </div>,
    document.body,
  );
}
