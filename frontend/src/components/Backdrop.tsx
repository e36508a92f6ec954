import { useEffect, useRef } from "react";
import { useAppStore } from "../store/appStore";

function currentArtwork(queue: { image: string }[], index: number): string | null {
  return index >= 0 && index < queue.length ? queue[index]!.image : null;
}

/** How much smaller than the window the blurred artwork is drawn. */
const reduction = 8;

const canvasFilters = typeof CanvasRenderingContext2D !== "undefined" && "filter" in CanvasRenderingContext2D.prototype;

/** Where an image of the given size is drawn to cover a box, centred and
 * cropped. */
export function coverRect(image: { width: number; height: number }, box: { width: number; height: number }) {
  const scale = Math.max(box.width / image.width, box.height / image.height);
  const width = image.width * scale;
  const height = image.height * scale;
  return { x: (box.width - width) / 2, y: (box.height - height) / 2, width, height };
}

const artworkLook = "size-full scale-125 object-cover opacity-45";

/** The artwork, blurred and saturated, drawn into a canvas. Without a GPU
 * the engine rasters a blur on the processors, and a blur this wide over the
 * whole window took it half a second, at each new song and again when the
 * fade ended. So the blur is drawn once into a canvas an eighth of the
 * window's size, which the compositor stretches: the blurred picture has no
 * detail to lose. */
function ArtworkCanvas({ src }: { src: string }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const canvas = canvasRef.current!;
    const context = canvas.getContext("2d");
    if (!context) return;
    canvas.width = Math.ceil(window.innerWidth / reduction);
    canvas.height = Math.ceil(window.innerHeight / reduction);
    const image = new Image();
    image.src = src;
    let current = true;
    image.decode().then(
      () => {
        if (!current) return;
        const { x, y, width, height } = coverRect({ width: image.naturalWidth, height: image.naturalHeight }, canvas);
        context.filter = `blur(${100 / reduction}px) saturate(150%)`;
        context.drawImage(image, x, y, width, height);
        canvas.dataset.artwork = src;
      },
      () => {}, // artwork that does not load leaves the warm light alone
    );
    return () => {
      current = false;
    };
  }, [src]);
  return <canvas ref={canvasRef} className={artworkLook} />;
}

/** The artwork, blurred and saturated, covering the window; where canvases
 * cannot filter, the image is blurred in place. */
function BlurredArtwork({ src }: { src: string }) {
  if (canvasFilters) return <ArtworkCanvas src={src} />;
  return <img src={src} alt="" draggable={false} className={`${artworkLook} blur-[100px] saturate-150`} />;
}

/** Warm light behind everything, tinted by the artwork of the current song. */
export function Backdrop() {
  const artwork = useAppStore((s) => currentArtwork(s.queue, s.index));
  return (
    <div aria-hidden className="pointer-events-none fixed inset-0 -z-10 overflow-hidden bg-background">
      <div className="absolute top-[-33.333vh] left-[-25vw] aspect-square w-[70vw] rounded-full bg-primary/10 blur-[140px]" />
      <div className="absolute right-[-25vw] bottom-[-33.333vh] aspect-square w-[60vw] rounded-full bg-[#b4552d]/10 blur-[140px]" />
      {/* The fade runs on a wrapper: on the blurred artwork itself it would
          have the compositor blur it again for every frame of the fade. */}
      {artwork && (
        <div key={artwork} className="absolute inset-0 animate-in duration-[1600ms] fade-in">
          <BlurredArtwork src={artwork} />
        </div>
      )}
      <div className="absolute inset-0 bg-[radial-gradient(ellipse_at_top,transparent_0%,rgb(10_9_8/0.8)_70%)]" />
    </div>
  );
}
