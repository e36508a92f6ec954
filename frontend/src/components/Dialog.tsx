import * as RadixDialog from "@radix-ui/react-dialog";
import type { ReactNode } from "react";
import { layers } from "./layers";
import { cn } from "./cn";
import { noticeLayerAttribute } from "./NoticeBanner";

export const DialogTitle = RadixDialog.Title;
export const DialogDescription = RadixDialog.Description;
export const DialogClose = RadixDialog.Close;

/** The look of every dialog's content box. */
export const dialogSurface =
  "rounded-[1.75rem] border border-white/10 bg-elevated/95 p-8 text-white shadow-[0_40px_80px_-20px_#000000cc] backdrop-blur-[40px]";

/** What the frame hands a dialog that fills one of its places. */
export interface DialogSlotProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

interface DialogFrameProps {
  open: boolean;
  /** Called when the dialog asks to close (Escape, a click outside, a close
   * button); the owner clears its own state. */
  onClose: () => void;
  className?: string;
  children: ReactNode;
}

/** A press on the notice banner (dismissing it, selecting its text) is not a
 * click outside the dialog. */
function keepOpenForNotice(event: { target: EventTarget | null; preventDefault(): void }) {
  if (event.target instanceof Element && event.target.closest(`[${noticeLayerAttribute}]`)) event.preventDefault();
}

/** A modal dialog in its own layer: overlay, focus trap, Escape and outside
 * click close it. The children carry a DialogTitle and a DialogDescription. */
export function DialogFrame({ open, onClose, className, children }: DialogFrameProps) {
  return (
    <RadixDialog.Root open={open} onOpenChange={(next) => next || onClose()}>
      <RadixDialog.Portal>
        <RadixDialog.Overlay
          className={cn(
            layers.dialog,
            "fixed inset-0 bg-black/80 data-[state=closed]:animate-out data-[state=closed]:fade-out data-[state=open]:animate-in data-[state=open]:fade-in",
          )}
        />
        <RadixDialog.Content
          onPointerDownOutside={keepOpenForNotice}
          onFocusOutside={keepOpenForNotice}
          className={cn(
            layers.dialog,
            "fixed top-1/2 left-1/2 grid w-full max-w-[calc(100%-2rem)] -translate-x-1/2 -translate-y-1/2 gap-4 duration-200 outline-none sm:max-w-lg",
            "data-[state=closed]:animate-out data-[state=closed]:zoom-out-95 data-[state=closed]:fade-out data-[state=open]:animate-in data-[state=open]:zoom-in-95 data-[state=open]:fade-in",
            className,
          )}
        >
          {children}
        </RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}
