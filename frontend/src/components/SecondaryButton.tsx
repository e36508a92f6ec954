import { forwardRef, type ButtonHTMLAttributes } from "react";
import { cn } from "./cn";

export const SecondaryButton = forwardRef<HTMLButtonElement, ButtonHTMLAttributes<HTMLButtonElement>>(
  function SecondaryButton({ className, ...props }, ref) {
    return (
      <button
        ref={ref}
        type="button"
        className={cn(
          "inline-flex h-11 items-center justify-center gap-2 rounded-full px-5 text-sm transition duration-300 ease-spring hover:bg-white/10 active:scale-[0.97] disabled:pointer-events-none disabled:opacity-50",
          className,
        )}
        {...props}
      />
    );
  },
);
