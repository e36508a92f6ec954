import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { Check, ChevronDown } from "lucide-react";
import { useId } from "react";
import { cn } from "./cn";
import { MenuContent } from "./Menu";

export interface SelectChoice {
  value: string;
  label: string;
}

interface SelectMenuProps {
  /** The visible label beside the control, which also names it. */
  label: string;
  value: string;
  choices: readonly SelectChoice[];
  /** Shaped like a native select's change, so a handler written for one fits. */
  onChange: (event: { target: { value: string } }) => void;
  className?: string;
}

/** A drop-down list drawn by the page: a native one opens the engine's own
 * menu, which ignores the page's look (a white menu in the gtk window). The
 * trigger shows the current choice; the list is a menu of radio entries. */
export function SelectMenu({ label, value, choices, onChange, className }: SelectMenuProps) {
  const labelId = useId();
  const triggerId = useId();
  const current = choices.find((choice) => choice.value === value);
  return (
    <div className={cn("flex items-center justify-between", className)}>
      <span id={labelId}>{label}</span>
      <DropdownMenu.Root modal={false}>
        <DropdownMenu.Trigger
          id={triggerId}
          aria-labelledby={`${labelId} ${triggerId}`}
          className="flex cursor-pointer items-center gap-1 rounded-md text-right text-white transition outline-none hover:text-primary focus-visible:outline-2 data-[state=open]:text-primary"
        >
          {current?.label ?? value}
          <ChevronDown aria-hidden className="size-3 opacity-70" />
        </DropdownMenu.Trigger>
        <MenuContent align="end" side="top">
          <DropdownMenu.RadioGroup value={value} onValueChange={(chosen) => onChange({ target: { value: chosen } })}>
            {choices.map((choice) => (
              <DropdownMenu.RadioItem key={choice.value} value={choice.value} data-slot="dropdown-menu-item">
                {choice.label}
                <DropdownMenu.ItemIndicator className="ml-auto">
                  <Check aria-hidden className="text-primary" />
                </DropdownMenu.ItemIndicator>
              </DropdownMenu.RadioItem>
            ))}
          </DropdownMenu.RadioGroup>
        </MenuContent>
      </DropdownMenu.Root>
    </div>
  );
}
