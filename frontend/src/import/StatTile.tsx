interface StatTileProps {
  label: string;
  value: string;
  tooltip?: string;
}

/** One figure of the import preview, with its label above it. */
export function StatTile({ label, value, tooltip }: StatTileProps) {
  return (
    <div title={tooltip} className="grid gap-1 rounded-2xl bg-white/4 p-4 ring-1 ring-white/6">
      <span className="eyebrow">{label}</span>
      <span className="font-serif text-3xl tabular-nums">{value}</span>
    </div>
  );
}
