import { cn } from "../components/cn";

interface RowCheckboxProps {
  checked: boolean;
  onChange: () => void;
  label: string;
  className?: string;
}

/** A native checkbox in the primary colour. Its clicks stay with it, so the
 * row below does not toggle a second time. */
export function RowCheckbox({ checked, onChange, label, className }: RowCheckboxProps) {
  return (
    <input
      type="checkbox"
      checked={checked}
      onChange={onChange}
      onClick={(event) => event.stopPropagation()}
      onDoubleClick={(event) => event.stopPropagation()}
      aria-label={label}
      className={cn("size-4 cursor-pointer accent-primary", className)}
    />
  );
}
