import { cn } from "./cn";

export function Chip({ text, className }: { text: string; className?: string }) {
  return (
    <span
      className={cn(
        "eyebrow inline-flex rounded-full bg-white/6 px-3 py-1 text-white/70 ring-1 ring-white/10",
        className,
      )}
    >
      {text}
    </span>
  );
}
