import { ChevronRight, type LucideIcon } from "lucide-react";
import { useId, useState, type ButtonHTMLAttributes, type ReactNode } from "react";
import { cn } from "../components/cn";

/** A small ringed button of a review entry ("Search", "Keep", …). */
export function ReviewButton({
  icon: Icon,
  busy = false,
  children,
  className,
  ...props
}: ButtonHTMLAttributes<HTMLButtonElement> & { icon?: LucideIcon; busy?: boolean }) {
  return (
    <button
      type="button"
      className={cn(
        "flex shrink-0 items-center gap-1.5 rounded-full px-3 py-1.5 text-xs ring-1 ring-white/10 transition hover:bg-white/10 disabled:opacity-60",
        className,
      )}
      {...props}
    >
      {Icon && <Icon aria-hidden className={cn("size-3.5", busy && "animate-pulse")} />}
      {children}
    </button>
  );
}

/** One row of a review list: what the import was given, a detail, actions. */
export function ReviewRow({
  title,
  artist,
  detail,
  children,
}: {
  title: string;
  artist: string;
  detail: ReactNode;
  children: ReactNode;
}) {
  return (
    <li className="flex min-h-12 items-center gap-4 rounded-xl px-3 py-1.5 text-sm hover:bg-white/4">
      <span className="min-w-0 flex-1">
        <span className="block truncate">{title}</span>
        <span className="block truncate text-xs text-muted-foreground">{artist}</span>
      </span>
      {detail}
      {children}
    </li>
  );
}

/** What an import left to look at, folded away under the playlist's list:
 * a heading with the count that opens and closes the list. */
export function ReviewSection({ label, count, children }: { label: string; count: number; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  const listId = useId();
  return (
    <section aria-label={label} className="mt-8 px-10">
      <button
        type="button"
        aria-expanded={open}
        aria-controls={listId}
        onClick={() => setOpen(!open)}
        className="flex items-center gap-2 rounded-full px-3 py-1.5 text-sm text-muted-foreground transition hover:text-white"
      >
        <ChevronRight aria-hidden className={cn("size-4 transition", open && "rotate-90")} />
        {label} ({count})
      </button>
      {open && (
        <ul id={listId} className="mt-2 grid gap-0.5">
          {children}
        </ul>
      )}
    </section>
  );
}
