import { forwardRef, type ButtonHTMLAttributes } from "react";
import { cn } from "../components/cn";

/** The round icon buttons beside a header's play button. */
export const HeaderIconButton = forwardRef<HTMLButtonElement, ButtonHTMLAttributes<HTMLButtonElement>>(
  function HeaderIconButton({ className, ...props }, ref) {
    return (
      <button
        ref={ref}
        type="button"
        className={cn(
          "grid size-11 place-items-center rounded-full bg-white/5 text-white/70 ring-1 ring-white/10 transition duration-300 ease-spring hover:bg-white/10 hover:text-white active:scale-95 [&_svg]:size-[18px]",
          className,
        )}
        {...props}
      />
    );
  },
);
