import { Check } from "lucide-react";
import type { ComponentProps } from "react";
import { cn } from "./cn";

/** A checkbox drawn by the page, so it looks the same in every engine: the
 * native box stays for keyboard, forms and screen readers, with its own look
 * removed; the tick is an icon over it. `className` places the whole box. */
export function Checkbox({ className, ...props }: Omit<ComponentProps<"input">, "type">) {
  return (
    <span className={cn("relative inline-grid size-4 shrink-0 place-items-center", className)}>
      <input
        type="checkbox"
        {...props}
        className="peer size-4 cursor-pointer appearance-none rounded-[5px] bg-white/4 ring-1 ring-white/25 transition duration-300 ease-spring ring-inset checked:bg-primary checked:ring-primary hover:ring-white/45"
      />
      <Check
        aria-hidden
        strokeWidth={3}
        className="pointer-events-none absolute size-3 text-primary-foreground opacity-0 transition-opacity peer-checked:opacity-100"
      />
    </span>
  );
}
