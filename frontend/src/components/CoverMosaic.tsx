import { ListMusic } from "lucide-react";
import { cn } from "./cn";

/** The artwork to show: each address once, in first-seen order. */
export function distinctCovers(images: readonly string[]): string[] {
  return [...new Set(images.filter((image) => image !== ""))];
}

function Cover({ src }: { src: string }) {
  return <img src={src} alt="" draggable={false} loading="lazy" className="size-full object-cover" />;
}

/** A playlist's cover: a placeholder, one image, or a 2 × 2 grid. The
 * placeholder's icon sits in the middle unless `iconClassName` moves it. */
export function CoverMosaic({
  images,
  className,
  iconClassName,
}: {
  images: readonly string[];
  className?: string;
  iconClassName?: string;
}) {
  const covers = distinctCovers(images);
  return (
    <div aria-hidden className={cn("relative size-10 shrink-0 overflow-hidden rounded-md bg-muted", className)}>
      {covers.length === 0 && (
        <div className="grid size-full place-items-center bg-linear-to-br from-white/8 to-white/2">
          <ListMusic className={cn("size-1/3 text-muted-foreground", iconClassName)} />
        </div>
      )}
      {covers.length > 0 && covers.length < 4 && <Cover src={covers[0]!} />}
      {covers.length >= 4 && (
        <div className="grid size-full grid-cols-2 grid-rows-2">
          {covers.slice(0, 4).map((src) => (
            <Cover key={src} src={src} />
          ))}
        </div>
      )}
    </div>
  );
}
