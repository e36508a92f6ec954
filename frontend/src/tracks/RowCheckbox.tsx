import { Checkbox } from "../components/Checkbox";

interface RowCheckboxProps {
  checked: boolean;
  onChange: () => void;
  label: string;
  className?: string;
}

/** The row's checkbox. Its clicks stay with it, so the row below does not
 * toggle a second time. */
export function RowCheckbox({ checked, onChange, label, className }: RowCheckboxProps) {
  return (
    <Checkbox
      checked={checked}
      onChange={onChange}
      onClick={(event) => event.stopPropagation()}
      onDoubleClick={(event) => event.stopPropagation()}
      aria-label={label}
      className={className}
    />
  );
}
