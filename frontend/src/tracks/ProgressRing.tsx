import { cn } from "../components/cn";

/** A circle that fills clockwise from the top as `percent` rises; at 0 it
 * turns a short arc, so a download that has not reported yet still moves. */
export function ProgressRing({ percent, className }: { percent: number; className?: string }) {
  const radius = 7;
  const circumference = 2 * Math.PI * radius;
  const waiting = percent <= 0;
  const shown = waiting ? 0.25 : Math.min(percent, 100) / 100;
  return (
    <svg aria-hidden viewBox="0 0 18 18" className={cn("size-4 -rotate-90", waiting && "animate-spin", className)}>
      <circle cx="9" cy="9" r={radius} fill="none" strokeWidth="2" className="stroke-white/15" />
      <circle
        cx="9"
        cy="9"
        r={radius}
        fill="none"
        strokeWidth="2"
        strokeLinecap="round"
        strokeDasharray={circumference}
        strokeDashoffset={circumference * (1 - shown)}
        className="stroke-primary transition-[stroke-dashoffset] duration-700 ease-out"
      />
    </svg>
  );
}
