import { useRef } from "react";
import { appStore, useAppStore, type ConfirmRequest } from "../store/appStore";
import { cn } from "./cn";
import { DialogClose, DialogDescription, DialogFrame, DialogTitle, dialogSurface } from "./Dialog";
import { SecondaryButton } from "./SecondaryButton";

/** Asks before a destructive action. Only the confirming button runs it;
 * every other way out just closes. */
export function ConfirmDialog() {
  const confirm = useAppStore((s) => s.confirm);
  // Keeps the words on screen while the dialog animates out.
  const shown = useRef<ConfirmRequest | null>(null);
  if (confirm) shown.current = confirm;
  const request = shown.current;

  const close = () => appStore.getState().ask(null);
  const run = () => {
    request?.run();
    close();
  };

  return (
    <DialogFrame
      open={confirm !== null}
      onClose={close}
      className={cn(dialogSurface, "max-w-[min(28rem,calc(100%-2rem))] sm:max-w-lg")}
    >
      <div className="grid gap-2">
        <DialogTitle className="font-serif text-3xl leading-tight font-normal tracking-tight break-words">
          {request?.title}
        </DialogTitle>
        <DialogDescription className="text-sm text-muted-foreground">{request?.body}</DialogDescription>
      </div>
      <div className="flex justify-end gap-2">
        <DialogClose asChild>
          <SecondaryButton>Cancel</SecondaryButton>
        </DialogClose>
        <button
          type="button"
          onClick={run}
          className="inline-flex h-11 items-center justify-center rounded-full bg-destructive px-6 text-sm font-medium text-white transition duration-300 ease-spring hover:brightness-110 active:scale-[0.97]"
        >
          {request?.action}
        </button>
      </div>
    </DialogFrame>
  );
}
