import { useAppStore } from "../store/appStore";

function currentArtwork(queue: { image: string }[], index: number): string | null {
  return index >= 0 && index < queue.length ? queue[index]!.image : null;
}

/** Warm light behind everything, tinted by the artwork of the current song. */
export function Backdrop() {
  const artwork = useAppStore((s) => currentArtwork(s.queue, s.index));
  return (
    <div aria-hidden className="pointer-events-none fixed inset-0 -z-10 overflow-hidden bg-background">
      <div className="absolute top-[-33.333vh] left-[-25vw] aspect-square w-[70vw] rounded-full bg-primary/10 blur-[140px]" />
      <div className="absolute right-[-25vw] bottom-[-33.333vh] aspect-square w-[60vw] rounded-full bg-[#b4552d]/10 blur-[140px]" />
      {/* The fade runs on a wrapper: on the blurred image itself it would have
          the compositor blur the whole window again for every frame of the
          fade, where now the blur is drawn once. */}
      {artwork && (
        <div key={artwork} className="absolute inset-0 animate-in fade-in duration-[1600ms]">
          <img
            src={artwork}
            alt=""
            draggable={false}
            className="size-full scale-125 object-cover opacity-45 blur-[100px] saturate-150"
          />
        </div>
      )}
      <div className="absolute inset-0 bg-[radial-gradient(ellipse_at_top,transparent_0%,rgb(10_9_8/0.8)_70%)]" />
    </div>
  );
}
