import { Plus, type LucideIcon } from "lucide-react";
import type { ButtonHTMLAttributes, ReactNode } from "react";
import { cn } from "./cn";

interface PillButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  label: ReactNode;
  icon?: LucideIcon;
}

/** The primary action button: a light pill with its icon in a circle. */
export function PillButton({ label, icon: Icon = Plus, className, ...props }: PillButtonProps) {
  return (
    <button
      type="button"
      className={cn(
        "group inline-flex h-11 items-center gap-3 rounded-full bg-foreground pr-1.5 pl-5 text-sm font-medium text-background transition duration-500 ease-spring hover:bg-white active:scale-[0.98] disabled:pointer-events-none disabled:opacity-50",
        className,
      )}
      {...props}
    >
      {label}
      <span className="grid size-8 place-items-center rounded-full bg-background/10 transition duration-500 ease-spring group-hover:translate-x-0.5 group-hover:scale-105">
        <Icon aria-hidden className="size-4" />
      </span>
    </button>
  );
}
