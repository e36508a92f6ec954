// Drop-down menus on Radix, marked with the data-slot values that the style
// sheet gives the menu look.
import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { ChevronRight } from "lucide-react";
import type { ComponentProps } from "react";

export const Menu = DropdownMenu.Root;
export const MenuTrigger = DropdownMenu.Trigger;
export const MenuSub = DropdownMenu.Sub;

export function MenuContent({ sideOffset = 4, ...props }: ComponentProps<typeof DropdownMenu.Content>) {
  return (
    <DropdownMenu.Portal>
      <DropdownMenu.Content data-slot="dropdown-menu-content" sideOffset={sideOffset} {...props} />
    </DropdownMenu.Portal>
  );
}

export function MenuItem({
  destructive = false,
  ...props
}: ComponentProps<typeof DropdownMenu.Item> & { destructive?: boolean }) {
  return (
    <DropdownMenu.Item
      data-slot="dropdown-menu-item"
      data-variant={destructive ? "destructive" : undefined}
      {...props}
    />
  );
}

export function MenuSubTrigger({ children, ...props }: ComponentProps<typeof DropdownMenu.SubTrigger>) {
  return (
    <DropdownMenu.SubTrigger data-slot="dropdown-menu-sub-trigger" {...props}>
      {children}
      <ChevronRight aria-hidden className="ml-auto" />
    </DropdownMenu.SubTrigger>
  );
}

export function MenuSubContent(props: ComponentProps<typeof DropdownMenu.SubContent>) {
  return (
    <DropdownMenu.Portal>
      <DropdownMenu.SubContent data-slot="dropdown-menu-sub-content" {...props} />
    </DropdownMenu.Portal>
  );
}

export function MenuSeparator(props: ComponentProps<typeof DropdownMenu.Separator>) {
  return <DropdownMenu.Separator data-slot="dropdown-menu-separator" {...props} />;
}
